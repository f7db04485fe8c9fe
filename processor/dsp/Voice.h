#pragma once
// One voice of the synthesizer: the whole semi-modular signal path of one note, rendered sample by
// sample at the oversampled voice rate. Keyboard pitch with portamento, gate and trigger logic, the
// modulation sources (EG1, EG2, MG, noise, S&H), the modulation VCA, the external signal processor,
// two oscillators, the high-pass and low-pass filters in series, the voice VCA with a DC blocker,
// the volume and the stereo placement into the engine's mix.
//
// Every jack of the patch panel is a slot of `signals`, indexed by its jack number. An input jack
// that a cable feeds reads the slot of the output at the cable's other end (the routing table says
// which); an unpatched input takes its normalled source (jackNormals). An output slot holds this
// sample's value once its step has run and the previous sample's value before that, so a cable
// from a later step to an earlier one delivers its signal one sample late.
//
// Patch signals are linear: one unit of pitch CV is 163.516 Hz at 8' (the keyboard CV of note 69 is
// 0.2 * 13.45434), gate and trigger outputs are active low (1 at rest, 0 while on), and trigger
// inputs switch on below 0.3 and off above 0.5.
//
// A patched input reads its source bounded to +-patchRail, the way a circuit's supply rails bound
// its voltages: every signal of a normal patch lies far inside that range (the highest keyboard CV
// is 76.7), while a feedback patch saturates there instead of running off to infinity.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <cstring>

#include "DspCommon.h"
#include "EngineSettings.h"
#include "ExternalSignalProcessor.h"
#include "ModulationSources.h"
#include "Oscillators.h"
#include "SynthTables.h"
#include "VoiceFilter.h"

// A gate opening (with VCO 1's frequency in Hz) or closing (frequency 0).
struct GateEvent
{
    int sampleOffset = 0;
    bool isOn = false;
    float frequency = 0.0f;
};

// Octave offsets of the scale switches: VCO 1 "32'", "16'", "8'", "4'"; VCO 2 "16'", "8'", "4'", "2'".
constexpr float vco1Octaves[4] = { -2.0f, -1.0f, 0.0f, 1.0f };
constexpr float vco2Octaves[4] = { -1.0f, 0.0f, 1.0f, 2.0f };

constexpr int maxGateEvents = 64;

// Patched inputs read their source within +-patchRail (non-finite values read as 0).
constexpr float patchRail = 128.0f;

template <class T>
inline T boundPatchSignal (T v) noexcept
{
    return pick (v == v, clampLanes (v, -patchRail, patchRail), T (0.0f));
}

// The keyboard pitch value of a MIDI note: its frequency divided by 32.7032 Hz (note 69 gives
// 13.45434, note 60 gives 8).
inline float notePitch (int note) noexcept { return 13.45434f * exp2f ((float) (note - 69) * 0.083333336f); }

// Everything a render derives from the knobs, the routing and the settings, once per render.
struct VoiceRenderSetup
{
    int wave1 = 1, wave2 = 0;
    float pw = 0.5f;
    float m1 = 1.0f, m2 = 1.0f;         // pitch multipliers of VCO 1 and VCO 2
    float level1 = 1.0f, level2 = 1.0f; // mixer gains
    float fmMgDepth = 0.0f, fmEg1Depth = 0.0f;
    float hpfBase = 0.0f, lpfBase = 0.0f; // cutoff exponents
    float hpfPeak = 0.0f, lpfPeak = 0.0f;
    float hpfModMg = 0.0f, hpfModEg2 = 0.0f, lpfModMg = 0.0f, lpfModEg2 = 0.0f;
    float outputGain = 0.0f;
    float glide = 1.0f;         // portamento coefficient
    EspCoefficients esp;        // the ESP knobs made into coefficients
    bool espListened = false;   // a cable leaves one of the ESP's outputs
    bool outputFedBack = false; // a cable leaves "signal_out" or "phones_out"
    float drift = 0.0f, hissGain = 0.0f;
    float frequencyLimit = 0.0f;
    float wheel = 0.0f, mswLevel = 1.0f;
    ModulationParameters mod;

    // The output jack each input jack's cable comes from, -1 where the input takes its normalled
    // source (jackNormals); the routing of the render.
    int sources[numJacks];

    VoiceRenderSetup() noexcept { std::fill (std::begin (sources), std::end (sources), -1); }

    bool patched (int jack) const noexcept { return sources[jack] >= 0; }
};

// The per-sample state of the voice's own signal path (the blocks keep theirs), over a lane type
// (Lanes.h). Flags are 0 or 1.
template <class L>
struct VoicePathLanes
{
    using F = typename L::F;
    using I = typename L::I;
    using U = typename L::U;

    F signals[numJacks] {};

    F detune = 0.0f; // unison detune in octaves (written by the engine)
    F panLeft = 1.0f;
    F panRight = 1.0f;

    U driftRng = 2654435769u;
    OscillatorLanes<L> vco1;
    U vco1NoiseRng = 19088743u;
    F vco1Pulse = 0.0f;
    OscillatorLanes<L> vco2;

    I kbdTrigLow = 0; // Schmitt state of a patched "kbd_trig_in" (1 = gate on)
    I eg1TrigLow = 0; // Schmitt state of a patched "eg1_trig_in" (1 = trigger on)

    F dcIn = 0.0f, dcOut = 0.0f;
    F dcCoefficient = 0.9995f;

    F driftLowpass1 = 0.0f, driftCoefficient1 = 0.5f;
    F driftLowpass2 = 0.0f, driftCoefficient2 = 0.5f;
    F driftOffset1 = 0.0f, driftOffset2 = 0.0f;

    F pitchTarget = 8.0f; // keyboard pitch value of the note (written by the engine)
    F pitchGlide = 8.0f;  // after portamento

    I prevGate = 0;
    I prevEg1Trigger = 0;
    I gateOnPending = 0; // a gate-on event waits for this sample's VCO 1 frequency
};

struct Voice : VoiceModulation, VoicePathLanes<ScalarLanes>
{
    // Sets the rate, the generator seeds, the coefficients, random start phases and drift offsets,
    // clears the filters and the signal slots and sets the pitch. The gate, the envelopes, the S&H and the
    // ESP's running state are left as they were.
    void prepare (float newVoiceRate, uint32_t seed) noexcept;

    // Renders numSamples voice-rate samples of this voice alone, adding its output times panLeft
    // and panRight into the two mix buffers. input is the engine's audio input at the voice rate
    // (or null); knobs are the 36 knob values, routing the 35 routing entries (-1 when unpatched).
    void render (float* mixLeft, float* mixRight, const float* input, int numSamples, const float* knobs,
                 const int8_t* routing, const EngineSettings& settings, float bendSemitones) noexcept;

    // Renders numSamples voice-rate samples of `count` voices that share these knobs, routing and
    // settings, adding each voice's output times its panLeft and panRight into the two mix buffers.
    // input is the engine's audio input at the voice rate (or null); knobs are the 36 knob values,
    // routing the 35 routing entries (-1 when unpatched). `width` of them run side by side at a
    // time, one voice per SIMD lane: 1 renders them one by one, 4, 8 or 16 (where the processor
    // has them, see laneWidthAvailable) in lanes, 0 picks the fastest for the count. Every voice's
    // output, state, events and LEDs come out bit for bit as its render alone would leave them,
    // and each sample of the mix receives the voices in the order given.
    static void renderLanes (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                             int numSamples, const float* knobs, const int8_t* routing, const EngineSettings& settings,
                             float bendSemitones, int width = 0) noexcept;

    // Ends whatever the voice plays at once: envelopes idle at level 0, gate off, not active and
    // not fading out, DC blocker cleared. The gate the voice last saw is kept, so that its next render still logs the
    // gate closing.
    void silence() noexcept;

    bool ledMg = false;      // MG square rising at the end of the last render
    bool ledEspPeak = false; // ESP input peak above 1.6
    bool ledEspTrig = false; // ESP trigger on
    float ledEg = 0.0f;      // EG1 level

    GateEvent events[maxGateEvents] {};
    int eventCount = 0;

    float voiceRate = 192000.0f;

    VoiceFilter hpf, lpf;
    ExternalSignalProcessor esp;

    bool gate = false;      // keyboard gate (written by the engine)
    bool retrigger = false; // the engine asks for a one-sample gap in the gate
    bool active = false;    // set by the engine's note-on, cleared once the note has ended
    // The note has ended (the voice is not active) but the DC blocker's output is still decaying:
    // the engine renders the voice on until it is below -120 dB, while the allocator and the glide
    // treat it as idle. A note that takes it goes on from the DC blocker's state.
    bool fadingOut = false;
    int note = 60;

    // The keyboard gate as the voice last rendered it. A gate the engine closes and opens again
    // before the voice renders is played as a retrigger (see SynthEngine).
    bool renderedGate = false;

    VoiceRenderSetup setup; // quantities of the current render

    // Whether the engine renders the voice: a note is on or its output is still fading out.
    bool sounding() const noexcept { return active || fadingOut; }

    // Whether the kernel's filter chain fits the voice: hpf a high-pass, lpf a low-pass, both of one
    // revision, as prepare and setupRender leave them. A voice whose filters were set otherwise
    // renders alone, each sample through VoiceFilter::process of hpf, then of lpf.
    bool filtersChained() const noexcept
    {
        return hpf.mode == 1 && lpf.mode != 1 && (hpf.revision == 1) == (lpf.revision == 1);
    }

    // Whether the voices can share lanes (after their setupRender, which gives them all the one
    // filter revision of the render): the same rate, and filters in the chain's form.
    static bool canShareLanes (Voice* const* voices, int count) noexcept;

    void setupRender (const float* knobs, const int8_t* routing, const EngineSettings& settings,
                      float bendSemitones) noexcept;
    void finishRender() noexcept;
};

// The lane widths: laneWidthAvailable (w) says whether this processor runs w voices side by side
// (1 and 4 always, 8 with AVX2, 16 with AVX-512); widestLaneWidth is the widest of them, found
// once at start-up.
bool laneWidthAvailable (int width) noexcept;
int widestLaneWidth() noexcept;
