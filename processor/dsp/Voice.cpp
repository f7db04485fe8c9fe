#include "Voice.h"

#include "ControlCurves.h"

#include <algorithm>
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

inline float signedUnit (uint32_t x, float scale) noexcept { return (float) (int32_t) x * scale; }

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
    fadingOut = false;
    dcIn = dcOut = 0.0f;
}

namespace
{
// The oscillators' waveforms, pulse width, pitch multipliers and levels, and the FM depths.
void setupOscillators (VoiceRenderSetup& r, const float* knobs, float bendSemitones) noexcept
{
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
}

// The two filters' cutoff exponents, peaks and modulation depths.
void setupFilters (VoiceRenderSetup& r, const float* knobs) noexcept
{
    r.hpfBase = cutoffExponent (knobs[Knob::hpfCutoff]);
    r.lpfBase = cutoffExponent (knobs[Knob::lpfCutoff]);
    r.hpfPeak = powf (clamp01 (knobs[Knob::hpfPeak]), 1.15f) * 2.3f;
    r.lpfPeak = powf (clamp01 (knobs[Knob::lpfPeak]), 1.15f) * 2.3f;
    r.hpfModMg = knobs[Knob::hpfModMg] * 10.0f * knobs[Knob::hpfModMg];
    r.hpfModEg2 = knobs[Knob::hpfModEg2] * 10.0f * knobs[Knob::hpfModEg2];
    r.lpfModMg = knobs[Knob::lpfModMg] * 10.0f * knobs[Knob::lpfModMg];
    r.lpfModEg2 = knobs[Knob::lpfModEg2] * 10.0f * knobs[Knob::lpfModEg2];
}

// The settings the voice plays with: the drift and its hiss, the wheel and the momentary switch.
void setupPlaying (VoiceRenderSetup& r, const EngineSettings& settings) noexcept
{
    r.drift = settings.analogDrift;
    r.hissGain = r.drift * 0.0012f;
    r.wheel = settings.wheel;
    r.mswLevel = settings.momentarySwitch ? 0.0f : 1.0f;
}

// The cables of the render: each input's source, and whether one leaves the ESP or the output.
// Gives whether "esp_fv_out" is patched.
bool setupRouting (VoiceRenderSetup& r, const int8_t* routing) noexcept
{
    bool fvPatched = false, espListened = false, outputFedBack = false;
    for (int j = 0; j < numJacks; ++j)
    {
        fvPatched = fvPatched || routing[j] == Jack::espFvOut;
        espListened = espListened || (routing[j] >= Jack::espAmpOut && routing[j] <= Jack::espTrigOut);
        outputFedBack = outputFedBack || routing[j] == Jack::signalOut || routing[j] == Jack::phonesOut;
    }
    r.espListened = espListened;
    r.outputFedBack = outputFedBack;
    std::copy (routing, routing + numJacks, r.sources);
    return fvPatched;
}

// The envelopes' and the MG's knobs.
ModulationKnobs modulationKnobs (const float* knobs) noexcept
{
    ModulationKnobs m;
    m.eg1Delay = knobs[Knob::eg1Delay];
    m.eg1Attack = knobs[Knob::eg1Attack];
    m.eg1Release = knobs[Knob::eg1Release];
    m.eg2Hold = knobs[Knob::eg2Hold];
    m.eg2Attack = knobs[Knob::eg2Attack];
    m.eg2Decay = knobs[Knob::eg2Decay];
    m.eg2Sustain = knobs[Knob::eg2Sustain];
    m.eg2Release = knobs[Knob::eg2Release];
    m.mgWave = knobs[Knob::mgWave];
    m.mgFreq = knobs[Knob::mgFreq];
    return m;
}
} // namespace

void Voice::setupRender (const float* knobs, const int8_t* routing, const EngineSettings& settings,
                         float bendSemitones) noexcept
{
    VoiceRenderSetup& r = setup;
    setupOscillators (r, knobs, bendSemitones);
    setupFilters (r, knobs);
    hpf.revision = lpf.revision = settings.filterRevision;
    setupPlaying (r, settings);

    r.outputGain = (knobs[Knob::volume] + knobs[Knob::volume]) * knobs[Knob::volume];
    r.frequencyLimit = 0.45f * voiceRate;
    const float glideSeconds = portamentoSeconds (knobs[Knob::portamento]);
    r.glide = glideSeconds > 0.0f ? 1.0f - expf (-1.0f / (glideSeconds * voiceRate)) : 1.0f;
    r.esp = espCoefficients (espInputGain (knobs[Knob::espLevel]), espLowCut (knobs[Knob::espLowcut]),
                             espHighCut (knobs[Knob::espHighcut]), knobs[Knob::espCvadj], knobs[Knob::espThresh],
                             voiceRate);
    esp.fvEnabled = setupRouting (r, routing);
    r.mod = beginRender (modulationKnobs (knobs), settings, voiceRate);

    eventCount = 0;
}

void Voice::finishRender() noexcept
{
    renderedGate = gate;

    if (! gate && eg2Stage == Eg2Stage::Idle && eg1Stage == Eg1Stage::Idle && ! setup.patched (Jack::kbdTrigIn))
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
