#include "Voice.h"

#include <cfloat>

namespace
{
inline float clamp01 (float x) noexcept
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// Position of a rotary switch: trunc(x) limited to 0..maxIndex (below 0 counts as 0).
inline int switchPosition (float x, int maxIndex) noexcept
{
    if (! (x >= 0.0f))
        return 0;
    if (x >= (float) maxIndex)
        return maxIndex;
    return (int) x;
}

// Cutoff exponent (log2 of Hz) of a filter's cutoff knob: about 50 Hz at 0 and 15 kHz at 1.
inline float cutoffExponent (float knob) noexcept
{
    const float c = clamp01 (knob);
    return (c * 10.0f - 5.0f) * c * 0.318f - (c * 1.59f - 0.795f) + c * 8.23f + 4.850784f;
}

inline float signedUnit (uint32_t x, float scale) noexcept
{
    return (float) (int32_t) x * scale;
}

// Schmitt trigger of a trigger input: on below 0.3, off again above 0.5.
inline bool schmitt (bool on, float v) noexcept
{
    if (! on)
        return v < 0.3f;
    return ! (v > 0.5f);
}

#if defined(__GNUC__)
#define MORVANE_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
#define MORVANE_ALWAYS_INLINE inline
#endif

constexpr float twoToMinus31 = 4.656612873e-10f;
constexpr float twoToMinus24 = 5.9604645e-08f;
} // namespace

Voice::Voice() noexcept
{
    hpf.mode = 0;
    lpf.mode = 0;
}

void Voice::prepare (float newVoiceRate, uint32_t seed) noexcept
{
    voiceRate = newVoiceRate;
    driftRng = seed != 0 ? seed : 1u;

    esp.prepare (voiceRate);

    noiseRng = seed * 7919u + 13u;
    if (noiseRng == 0)
        noiseRng = 1;
    vco1NoiseRng = seed * 104729u + 7u;
    if (vco1NoiseRng == 0)
        vco1NoiseRng = 1;

    dcCoefficient = expf ((1.0f / voiceRate) * -25.132742f);

    driftCoefficient1 = driftCoefficient2 = onePoleCoefficient (1.0f, voiceRate);

    const uint32_t r1 = nextXorShift32 (driftRng);
    const uint32_t r2 = nextXorShift32 (driftRng);
    const uint32_t r3 = nextXorShift32 (driftRng);
    const uint32_t r4 = nextXorShift32 (driftRng);
    const uint32_t r5 = nextXorShift32 (driftRng);
    driftOffset1 = signedUnit (r1, twoToMinus31);
    driftOffset2 = signedUnit (r2, twoToMinus31);
    mgPhase = (float) (r3 >> 8) * twoToMinus24;
    vco1.phase = (float) (r4 >> 8) * twoToMinus24;
    vco2.phase = (float) (r5 >> 8) * twoToMinus24;

    hpf.mode = 1;
    lpf.mode = 0;
    hpf.reset();
    lpf.reset();

    for (auto& s : signals)
        s = 0.0f;
    signals[Jack::kbdTrigOut] = 1.0f;
    signals[Jack::mswOut] = 1.0f;
    signals[Jack::espTrigOut] = 1.0f;

    pitchTarget = pitchGlide = exp2f (-0.75f) * 13.454341f;
}

void Voice::silence() noexcept
{
    eg1Stage = Eg1Stage::Idle;
    eg1Level = 0.0f;
    eg1DelayLeft = 0.0;
    eg2Stage = Eg2Stage::Idle;
    eg2Level = 0.0f;
    eg2HoldLeft = 0.0;
    gate = false;
    retrigger = false;
    gateOnPending = false;
    active = false;
    dcIn = dcOut = 0.0f;
}

void Voice::setupRender (const float* knobs, const int8_t* routing, const EngineSettings& settings,
                         float bendSemitones) noexcept
{
    VoiceRenderSetup& r = setup;

    r.wave1 = switchPosition (knobs[Knob::vco1Wave], 3);
    r.pw = (1.0f - clamp01 (knobs[Knob::vco1Pw])) * 0.5f;
    const float octave1 = vco1Octaves[switchPosition (knobs[Knob::vco1Scale], 3)];
    r.wave2 = switchPosition (knobs[Knob::vco2Wave], 3);
    const float octave2 = vco2Octaves[switchPosition (knobs[Knob::vco2Scale], 3)];

    // "master_tune" spans one semitone each way; "vco2_pitch" moves VCO 2 one octave each way.
    const float tune = (knobs[Knob::masterTune] - 0.5f) * 0.16666667f + bendSemitones * 0.083333336f;
    r.m1 = exp2f (tune + octave1);
    const float pitch2 = knobs[Knob::vco2Pitch];
    r.m2 = exp2f (octave2 + pitch2 + tune - 0.5f + pitch2 - 0.5f);

    r.level1 = powf (knobs[Knob::vco1Level], 1.4f);
    r.level2 = powf (knobs[Knob::vco2Level], 1.4f);

    r.fmMgDepth = knobs[Knob::fmMg] * 5.0f * knobs[Knob::fmMg];
    r.fmEg1Depth = knobs[Knob::fmEg1] * 5.0f * knobs[Knob::fmEg1];

    r.hpfBase = cutoffExponent (knobs[Knob::hpfCutoff]);
    r.lpfBase = cutoffExponent (knobs[Knob::lpfCutoff]);
    r.hpfPeak = powf (clamp01 (knobs[Knob::hpfPeak]), 1.15f) * 2.3f;
    r.lpfPeak = powf (clamp01 (knobs[Knob::lpfPeak]), 1.15f) * 2.3f;
    r.hpfModMg = knobs[Knob::hpfModMg] * 10.0f * knobs[Knob::hpfModMg];
    r.hpfModEg2 = knobs[Knob::hpfModEg2] * 10.0f * knobs[Knob::hpfModEg2];
    r.lpfModMg = knobs[Knob::lpfModMg] * 10.0f * knobs[Knob::lpfModMg];
    r.lpfModEg2 = knobs[Knob::lpfModEg2] * 10.0f * knobs[Knob::lpfModEg2];

    r.outputGain = (knobs[Knob::volume] + knobs[Knob::volume]) * knobs[Knob::volume];

    const float glideSeconds = portamentoSeconds (knobs[Knob::portamento]);
    r.glide = glideSeconds > 0.0f ? 1.0f - expf (-1.0f / (glideSeconds * voiceRate)) : 1.0f;

    r.espGain = espInputGain (knobs[Knob::espLevel]);
    r.espLow = espLowCut (knobs[Knob::espLowcut]);
    r.espHigh = espHighCut (knobs[Knob::espHighcut]);
    r.espCv = knobs[Knob::espCvadj];
    r.espThreshold = knobs[Knob::espThresh];

    r.drift = settings.analogDrift;
    r.hissGain = r.drift * 0.0012f;
    r.frequencyLimit = 0.45f * voiceRate;

    r.wheel = settings.wheel;
    r.mswLevel = settings.momentarySwitch ? 0.0f : 1.0f;
    r.kbdTrigLevel = gate ? 0.0f : 1.0f;

    eventCount = 0;
    hpf.revision = settings.filterRevision;
    lpf.revision = settings.filterRevision;

    bool fvPatched = false;
    for (int j = 0; j < numJacks; ++j)
        fvPatched = fvPatched || routing[j] == Jack::espFvOut;
    esp.fvEnabled = fvPatched;

    ModulationKnobs modKnobs;
    modKnobs.eg1Delay = knobs[Knob::eg1Delay];
    modKnobs.eg1Attack = knobs[Knob::eg1Attack];
    modKnobs.eg1Release = knobs[Knob::eg1Release];
    modKnobs.eg2Hold = knobs[Knob::eg2Hold];
    modKnobs.eg2Attack = knobs[Knob::eg2Attack];
    modKnobs.eg2Decay = knobs[Knob::eg2Decay];
    modKnobs.eg2Sustain = knobs[Knob::eg2Sustain];
    modKnobs.eg2Release = knobs[Knob::eg2Release];
    modKnobs.mgWave = knobs[Knob::mgWave];
    modKnobs.mgFreq = knobs[Knob::mgFreq];
    r.mod = beginRender (modKnobs, settings, voiceRate);

    r.srcTotal = routing[Jack::totalIn];
    r.srcFreq = routing[Jack::freqIn];
    r.srcExtSig = routing[Jack::extSigIn];
    r.srcHpfCut = routing[Jack::hpfCutIn];
    r.srcLpfCut = routing[Jack::lpfCutIn];
    r.srcGain = routing[Jack::gainIn];
    r.srcVco2Cv = routing[Jack::vco2CvIn];
    r.srcVco12Cv = routing[Jack::vco12CvIn];
    r.srcShClock = routing[Jack::shClockIn];
    r.srcVcaCtrl = routing[Jack::vcaCtrlIn];
    r.srcEg1Trig = routing[Jack::eg1TrigIn];
    r.srcKbdTrig = routing[Jack::kbdTrigIn];
    r.srcSh = routing[Jack::shIn];
    r.srcVca = routing[Jack::vcaIn];
    r.srcEsp = routing[Jack::espIn];
}

// The first part of one sample, up to the filter input: returns the mixer output and gives the
// two cutoffs and the voice VCA gain. Inputs read "signal_out" (written by the last part, after
// the filters) as the previous sample's value.
MORVANE_ALWAYS_INLINE float Voice::frontSample (int i, const float* input, float& hpfHz, float& lpfHz, float& vcaGain) noexcept
{
    const VoiceRenderSetup& r = setup;
    float* const s = signals;
    const auto read = [s] (int source) noexcept { return boundPatchSignal (s[source]); };

    // 1. Portamento and the keyboard CV.
    pitchGlide = (pitchTarget - pitchGlide) * r.glide + pitchGlide;
    const float kbdCv = 0.2f * pitchGlide;
    s[Jack::kbdCvOut] = kbdCv;

    // 2, 3. Keyboard trigger, wheel and momentary switch.
    s[Jack::kbdTrigOut] = r.kbdTrigLevel;
    s[Jack::wheelOut] = r.wheel;
    s[Jack::mswOut] = r.mswLevel;

    // 4, 5. Voice gate: the keyboard, or a patched "kbd_trig_in"; a retrigger drops it once.
    bool g = gate;
    if (r.srcKbdTrig >= 0)
    {
        kbdTrigLow = schmitt (kbdTrigLow, read (r.srcKbdTrig));
        g = kbdTrigLow;
    }
    if (retrigger)
    {
        retrigger = false;
        g = false;
    }

    // 6. EG1 trigger: the voice gate, or a patched "eg1_trig_in".
    bool e = g;
    if (r.srcEg1Trig >= 0)
    {
        eg1TrigLow = schmitt (eg1TrigLow, read (r.srcEg1Trig));
        e = eg1TrigLow;
    }

    // 7 - 9. Edges.
    if (g != prevGate)
    {
        gateEdge (g, r.mod);
        if (g)
            gateOnPending = true;
        else if (eventCount < maxGateEvents)
            events[eventCount++] = { i, false, 0.0f };
    }
    if (e != prevEg1Trigger)
        triggerEdge (e, r.mod);
    prevGate = g;
    prevEg1Trigger = e;

    // 10 - 13. MG and envelopes.
    stepMg (r.mod);
    stepEg1 (r.mod);
    stepEg2 (r.mod);
    const float mgTri = mgTriangle * 0.5f;
    s[Jack::mgTriOut] = mgTri;
    s[Jack::mgSqOut] = mgSquare > 0.0f ? 1.0f : 0.0f;
    s[Jack::eg1Out] = eg1Level;
    s[Jack::eg1RevOut] = 1.0f - eg1Level;
    s[Jack::eg2RevOut] = -eg2Level;

    // 14. Noise.
    stepNoise();
    s[Jack::whiteOut] = white * 0.5f;
    s[Jack::pinkOut] = pink * 0.8f;

    // 15. Sample and hold (its clock unpatched, it never samples).
    {
        const float clock = r.srcShClock >= 0 ? read (r.srcShClock) : 1.0f;
        const float held = r.srcSh >= 0 ? read (r.srcSh) : 0.0f;
        stepSampleAndHold (clock, held);
        s[Jack::shOut] = shHeld;
    }

    // 16. Modulation VCA.
    {
        const float control = r.srcVcaCtrl >= 0 ? read (r.srcVcaCtrl) : eg1Level;
        const float in = r.srcVca >= 0 ? read (r.srcVca) : 0.0f;
        s[Jack::vcaOut] = clampf (control, 0.0f, 1.2f) * in;
    }

    // 17. External signal processor.
    {
        const float x = r.srcEsp >= 0 ? read (r.srcEsp) : (input != nullptr ? input[i] : 0.0f);
        esp.process (x, r.espGain, r.espLow, r.espHigh, r.espCv, r.espThreshold, voiceRate);
        s[Jack::espAmpOut] = esp.ampOut;
        s[Jack::espBpfOut] = esp.bpfOut;
        s[Jack::espFvOut] = esp.fvOut;
        s[Jack::espEnvOut] = esp.envOut;
        s[Jack::espTrigOut] = esp.trigOut;
    }

    // 18. Pitch: linear CVs, exponential FM and drift, both oscillator increments.
    const float cv1 = r.srcVco12Cv >= 0 ? read (r.srcVco12Cv) : kbdCv;
    const float cv2 = r.srcVco2Cv >= 0 ? read (r.srcVco2Cv) : cv1;
    const float total = r.srcTotal >= 0 ? read (r.srcTotal) : mgTri;
    const float freq = r.srcFreq >= 0 ? read (r.srcFreq) : eg1Level;
    const float fm = freq * r.fmEg1Depth + total * r.fmMgDepth;

    const uint32_t d1 = nextXorShift32 (driftRng);
    const uint32_t d2 = nextXorShift32 (driftRng);
    float v = (signedUnit (d1, 2.7939677e-9f) - driftLowpass1) * driftCoefficient1;
    const float y1 = v + driftLowpass1;
    driftLowpass1 = y1 + v;
    v = (signedUnit (d2, 2.7939677e-9f) - driftLowpass2) * driftCoefficient2;
    const float y2 = v + driftLowpass2;
    driftLowpass2 = y2 + v;

    const float drift = r.drift;
    const float e1 = clampf ((driftOffset1 * 0.003f + y1 * 0.01f) * drift + fm + detune, -126.0f, 126.0f);
    const float e2 = clampf ((y2 * 0.01f + driftOffset2 * 0.004f) * drift + fm + detune, -126.0f, 126.0f);
    const float hz1 = cv1 * 163.516f;
    const float hz2 = cv2 * 163.516f;
    const float f1 = exp2Poly (e1) * ((hz1 > 0.0f ? hz1 : 0.0f) * r.m1);
    const float f2 = exp2Poly (e2) * ((hz2 > 0.0f ? hz2 : 0.0f) * r.m2);
    const float limit = r.frequencyLimit;
    vco1.increment = clampf ((limit < f1 ? limit : f1) / voiceRate, 0.0f, 0.45f);
    vco2.increment = clampf ((limit < f2 ? limit : f2) / voiceRate, 0.0f, 0.45f);

    // 19. The gate-on event, with VCO 1's frequency before the limit (kept finite: a product that
    // overflows logs the largest float).
    if (gateOnPending)
    {
        gateOnPending = false;
        if (eventCount < maxGateEvents)
            events[eventCount++] = { i, true, f1 <= FLT_MAX ? f1 : FLT_MAX };
    }

    // 20, 21. Oscillators, VCO 1 first (VCO 2's ring reads VCO 1's pulse of this sample).
    const float o1 = vco1Sample (vco1, r.wave1, r.pw, vco1NoiseRng, vco1Pulse);
    advancePhase (vco1);
    const float o2 = vco2Sample (vco2, r.wave2, vco1Pulse);
    advancePhase (vco2);

    // 22. Mixer, with the drift hiss.
    const float ext = r.srcExtSig >= 0 ? read (r.srcExtSig) : 0.0f;
    const float mixed = (o1 * r.level1 + o2 * r.level2) + (r.hissGain * white + ext);

    // 23. Cutoffs of the two filters.
    const float hMod = r.srcHpfCut >= 0 ? read (r.srcHpfCut) : eg2Level;
    const float lMod = r.srcLpfCut >= 0 ? read (r.srcLpfCut) : eg2Level;
    hpfHz = exp2Poly (clampf (total * r.hpfModMg + r.hpfBase + hMod * r.hpfModEg2, 3.0f, 16.0f));
    lpfHz = exp2Poly (clampf (total * r.lpfModMg + r.lpfBase + lMod * r.lpfModEg2, 3.0f, 16.0f));

    // 24, first half: the voice VCA gain ("gain_in" plus EG2).
    const float gainCv = r.srcGain >= 0 ? read (r.srcGain) : 0.0f;
    vcaGain = clampf (gainCv + eg2Level, 0.0f, 1.0f);
    return mixed;
}

// The last part of one sample: the voice VCA, the DC blocker (cleared when it stops being finite,
// like the filters), the volume and the stereo mix.
MORVANE_ALWAYS_INLINE void Voice::outputSample (int i, float* mixLeft, float* mixRight, float filtered, float vcaGain) noexcept
{
    const float a = vcaGain * filtered;
    float o = dcOut * dcCoefficient + (a - dcIn);
    float out = o * setup.outputGain;
    if (! (std::isfinite (o) && std::isfinite (out)))
    {
        o = 0.0f;
        out = 0.0f;
        dcIn = 0.0f;
    }
    else
    {
        dcIn = a;
    }
    dcOut = o;
    signals[Jack::signalOut] = out;
    signals[Jack::phonesOut] = out;
    mixLeft[i] += out * panLeft;
    mixRight[i] += out * panRight;
}

void Voice::finishRender() noexcept
{
    renderedGate = gate;

    // The voice stays on after its envelopes end until the DC blocker's remaining output has
    // decayed below -120 dB, so the tail never ends in a step that depends on the block size;
    // an input still coming through the VCA (a patched "gain_in") ends with the envelopes.
    if (! gate && eg2Stage == Eg2Stage::Idle && eg1Stage == Eg1Stage::Idle && setup.srcKbdTrig < 0
        && (dcIn != 0.0f || std::fabs (signals[Jack::signalOut]) < 1.0e-6f))
        active = false;

    ledMg = mgSquare > 0.0f;
    ledEg = eg1Level;
    ledEspPeak = esp.inputPeak > 1.6f;
    ledEspTrig = esp.trigOut < 0.5f;
}

void Voice::render (float* mixLeft, float* mixRight, const float* input, int numSamples, const float* knobs,
                    const int8_t* routing, const EngineSettings& settings, float bendSemitones) noexcept
{
    setupRender (knobs, routing, settings, bendSemitones);

    const float rate = voiceRate;
    for (int i = 0; i < numSamples; ++i)
    {
        float hpfHz, lpfHz, vcaGain;
        const float x = frontSample (i, input, hpfHz, lpfHz, vcaGain);
        float y = hpf.process (x, hpfHz, setup.hpfPeak, rate);
        y = lpf.process (y, lpfHz, setup.lpfPeak, rate);
        outputSample (i, mixLeft, mixRight, y, vcaGain);
    }

    finishRender();
}
