#include "Voice.h"

#include "ControlCurves.h"

#include <cfloat>

namespace
{
// Position of a rotary switch: trunc(x) limited to 0..maxIndex (below 0 counts as 0).
inline int switchPosition (float x, int maxIndex) noexcept
{
    if (! (x >= 0.0f))
        return 0;
    if (x >= (float) maxIndex)
        return maxIndex;
    return (int) x;
}

inline float signedUnit (uint32_t x, float scale) noexcept
{
    return (float) (int32_t) x * scale;
}

constexpr float twoToMinus31 = 4.656612873e-10f;
constexpr float twoToMinus24 = 5.9604645e-08f;
} // namespace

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

    const uint32_t r1 = driftRng = xorShift (driftRng);
    const uint32_t r2 = driftRng = xorShift (driftRng);
    const uint32_t r3 = driftRng = xorShift (driftRng);
    const uint32_t r4 = driftRng = xorShift (driftRng);
    const uint32_t r5 = driftRng = xorShift (driftRng);
    driftOffset1 = signedUnit (r1, twoToMinus31);
    driftOffset2 = signedUnit (r2, twoToMinus31);
    mgPhase = (float) (r3 >> 8) * twoToMinus24;
    vco1.phase = (float) (r4 >> 8) * twoToMinus24;
    vco2.phase = (float) (r5 >> 8) * twoToMinus24;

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
    fadingOut = false;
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

    r.esp = espCoefficients (espInputGain (knobs[Knob::espLevel]), espLowCut (knobs[Knob::espLowcut]),
                             espHighCut (knobs[Knob::espHighcut]), knobs[Knob::espCvadj], knobs[Knob::espThresh],
                             voiceRate);

    r.drift = settings.analogDrift;
    r.hissGain = r.drift * 0.0012f;
    r.frequencyLimit = 0.45f * voiceRate;

    r.wheel = settings.wheel;
    r.mswLevel = settings.momentarySwitch ? 0.0f : 1.0f;

    eventCount = 0;
    r.filterRev1 = settings.filterRevision == 1;

    bool fvPatched = false, espListened = false, outputFedBack = false;
    for (int j = 0; j < numJacks; ++j)
    {
        fvPatched = fvPatched || routing[j] == Jack::espFvOut;
        espListened = espListened || (routing[j] >= Jack::espAmpOut && routing[j] <= Jack::espTrigOut);
        outputFedBack = outputFedBack || routing[j] == Jack::signalOut || routing[j] == Jack::phonesOut;
    }
    esp.fvEnabled = fvPatched;
    r.espListened = espListened;
    r.outputFedBack = outputFedBack;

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

void Voice::finishRender() noexcept
{
    renderedGate = gate;

    if (! gate && eg2Stage == Eg2Stage::Idle && eg1Stage == Eg1Stage::Idle && setup.srcKbdTrig < 0)
        active = false;

    // After its envelopes end the voice renders on until the DC blocker's remaining output has
    // decayed below -120 dB, so the tail never ends in a step that depends on the block size; an
    // input still coming through the VCA (a patched "gain_in") ends with the envelopes.
    fadingOut = ! active && dcIn == 0.0f && std::fabs (signals[Jack::signalOut]) >= 1.0e-6f;

    ledMg = mgSquare > 0.0f;
    ledEg = eg1Level;
    ledEspPeak = esp.inputPeak > 1.6f;
    ledEspTrig = esp.trigOut < 0.5f;
}
