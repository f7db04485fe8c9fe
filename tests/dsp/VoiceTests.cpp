// The voice by what a player hears and what its jacks carry: pitch at every scale position, the
// normalled defaults and patched paths, gates, retriggers and gate events, portamento, feedback
// patches, and the four-lane filters that the engine runs.

#include "EngineTestSupport.h"

#include <cfloat>
#include <limits>

using namespace enginetest;

namespace
{
// Rate used by most tests: 192 kHz. For example, 19200 samples are 0.1 s.
constexpr float voiceRate = 192000.0f;

// VCO 1 alone as a triangle (clean zero crossings), the low-pass wide open.
void vco1Alone (VoiceRig& rig)
{
    rig.knobs[Knob::vco1Wave] = 0.0f;
    rig.knobs[Knob::vco2Level] = 0.0f;
    rig.knobs[Knob::lpfCutoff] = 1.0f;
}

void vco2Alone (VoiceRig& rig)
{
    rig.knobs[Knob::vco1Level] = 0.0f;
    rig.knobs[Knob::vco2Wave] = 1.0f; // square
    rig.knobs[Knob::lpfCutoff] = 1.0f;
}

// The frequency logged with the first gate-on event in the voice's most recent render, or -1 when
// that render logged none.
float gateOnFrequency (const Voice& v)
{
    for (int e = 0; e < v.eventCount; ++e)
        if (v.events[e].isOn)
            return v.events[e].frequency;
    return -1.0f;
}
} // namespace

// ---- Pitch ------------------------------------------------------------------------------------

struct PitchCase
{
    int note;
    float scale;      // "vco1_scale" position: 0 "32'", 1 "16'", 2 "8'", 3 "4'"
    float masterTune; // 0.5 is in tune, 0 one semitone down, 1 one semitone up
    double expectedHz;
};

class VoicePitch : public FlushedTest, public ::testing::WithParamInterface<PitchCase>
{};

TEST_P (VoicePitch, Vco1PlaysTheNoteAtItsScalePositionAndTuning)
{
    const PitchCase c = GetParam();
    VoiceRig rig (voiceRate);
    vco1Alone (rig);
    rig.knobs[Knob::vco1Scale] = c.scale;
    rig.knobs[Knob::masterTune] = c.masterTune;
    rig.noteOn (c.note);

    const auto first = rig.render (256);
    EXPECT_NEAR (gateOnFrequency (rig.voice), c.expectedHz, c.expectedHz * 2e-6);

    const auto out = rig.renderBlocks (76800);
    EXPECT_NEAR (cents (zeroCrossingFrequency (out, voiceRate, 19200), c.expectedHz), 0.0, 0.2);
}

INSTANTIATE_TEST_SUITE_P (ScalesAndTune, VoicePitch,
                          ::testing::Values (PitchCase { 69, 2.0f, 0.5f, 440.0 }, PitchCase { 69, 0.0f, 0.5f, 110.0 },
                                             PitchCase { 69, 1.0f, 0.5f, 220.0 }, PitchCase { 69, 3.0f, 0.5f, 880.0 },
                                             PitchCase { 60, 2.0f, 0.5f, 261.625565 },
                                             PitchCase { 81, 2.0f, 0.5f, 880.0 }, PitchCase { 45, 0.0f, 0.5f, 27.5 },
                                             PitchCase { 96, 3.0f, 0.5f, 4186.009 },
                                             PitchCase { 69, 2.0f, 0.0f, 415.304698 },
                                             PitchCase { 69, 2.0f, 1.0f, 466.163762 },
                                             PitchCase { 57, 1.0f, 0.25f, 106.868512 }));

TEST_F (FlushedTest, KeyboardCvOfNote69)
{
    VoiceRig rig (voiceRate);
    rig.noteOn (69);
    rig.render (16);
    // 2.690868 * 163.516 is 440, matching the one-unit-per-163.516 Hz rule stated further down.
    EXPECT_NEAR (rig.voice.signals[Jack::kbdCvOut], 2.690868f, 1e-6f);
    EXPECT_NEAR (rig.voice.signals[Jack::kbdCvOut] * 163.516f, 440.0f, 0.001f);
}

struct Vco2Case
{
    float scale; // "vco2_scale": 0 "16'", 1 "8'", 2 "4'", 3 "2'"
    float pitch; // "vco2_pitch": 0.5 in tune, 0 and 1 one octave down and up
    double expectedHz;
};

class Vco2Pitch : public FlushedTest, public ::testing::WithParamInterface<Vco2Case>
{};

TEST_P (Vco2Pitch, Vco2FollowsItsScaleAndPitchKnob)
{
    const Vco2Case c = GetParam();
    VoiceRig rig (voiceRate);
    vco2Alone (rig);
    rig.knobs[Knob::vco2Scale] = c.scale;
    rig.knobs[Knob::vco2Pitch] = c.pitch;
    rig.noteOn (69);
    const auto out = rig.renderBlocks (57600);
    EXPECT_NEAR (cents (zeroCrossingFrequency (out, voiceRate, 9600), c.expectedHz), 0.0, 0.2);
}

// The pitch knob maps linearly onto -1..+1 octave. For example, 0.75 is half an octave up: 440 *
// 2^0.5 = 622.253967 Hz. 2' with the knob at 1 gives 1760 * 2 = 3520 Hz.
INSTANTIATE_TEST_SUITE_P (ScalesAndPitch, Vco2Pitch,
                          ::testing::Values (Vco2Case { 1.0f, 0.5f, 440.0 }, Vco2Case { 0.0f, 0.5f, 220.0 },
                                             Vco2Case { 2.0f, 0.5f, 880.0 }, Vco2Case { 3.0f, 0.5f, 1760.0 },
                                             Vco2Case { 1.0f, 0.0f, 220.0 }, Vco2Case { 1.0f, 1.0f, 880.0 },
                                             Vco2Case { 1.0f, 0.75f, 622.253967 }, Vco2Case { 3.0f, 1.0f, 3520.0 }));

TEST_F (FlushedTest, PitchBendMovesBothOscillatorsBySemitones)
{
    for (float bend : { 2.0f, -12.0f, 7.0f })
    {
        // Bends are in semitones: +2, -12 and +7 give 493.88, 220 and 659.26 Hz from A 440.
        const double expected = 440.0 * std::pow (2.0, bend / 12.0);

        VoiceRig one (voiceRate);
        vco1Alone (one);
        one.bend = bend;
        one.noteOn (69);
        EXPECT_NEAR (cents (zeroCrossingFrequency (one.renderBlocks (57600), voiceRate, 9600), expected), 0.0, 0.2);

        VoiceRig two (voiceRate);
        vco2Alone (two);
        two.bend = bend;
        two.noteOn (69);
        EXPECT_NEAR (cents (zeroCrossingFrequency (two.renderBlocks (57600), voiceRate, 9600), expected), 0.0, 0.2);
    }
}

TEST_F (FlushedTest, AnalogDriftDetunesEachVoiceByItsOwnSmallAmount)
{
    double pitches[3];
    for (int k = 0; k < 3; ++k)
    {
        // Three voices seeded 7919 apart, each with drift at full.
        VoiceRig rig (voiceRate, 1374772973u + 7919u * (uint32_t) k);
        vco1Alone (rig);
        rig.settings.analogDrift = 1.0f;
        rig.noteOn (69);
        pitches[k] = cents (zeroCrossingFrequency (rig.renderBlocks (96000), voiceRate, 9600), 440.0);
        // Static offset at most 0.003 octaves (3.6 cents) plus a slow wander of a few cents.
        EXPECT_LT (std::abs (pitches[k]), 15.0);
    }
    // The voices need not all differ; the check fails only when all three measured pitches are
    // identical.
    EXPECT_FALSE (pitches[0] == pitches[1] && pitches[1] == pitches[2]);
}

// ---- Normalled defaults ------------------------------------------------------------------------

// Every input jack has one normalled source and no output jack has any; a source that is a jack
// is an output, or an input whose own source is a signal the voice has already computed.
TEST (Normalling, EveryInputJackAndNoOutputJackHasOneSource)
{
    // For each jack, counts the rows of the normalling table whose input is that jack.
    for (int j = 0; j < numJacks; ++j)
    {
        int rows = 0;
        for (const auto& n : jackNormals)
            rows += n.input == j ? 1 : 0;
        EXPECT_EQ (rows, jackInfos[j].isOutput ? 0 : 1) << jackInfos[j].id;

        // When a jack's normal source is itself an input jack, that input's own source must be an
        // output or a value of numJacks or more. The chain of normals is therefore at most two
        // jacks deep.
        const int source = normalSource (j);
        if (source >= 0 && source < numJacks && ! jackInfos[source].isOutput)
        {
            const int next = normalSource (source);
            EXPECT_TRUE (next >= numJacks || jackInfos[next].isOutput) << jackInfos[j].id;
        }
    }
}

// Patching the output that a normalled input takes by default changes nothing, bit for bit.
struct NormalledCase
{
    const char* name;
    int input;
    int output;
    std::vector<std::pair<int, float>> knobs;
    std::vector<std::pair<int, int>> extraCables; // (output, input), present in both renders
};

class NormalledDefault : public FlushedTest, public ::testing::WithParamInterface<NormalledCase>
{};

TEST_P (NormalledDefault, EqualsTheCableFromItsSource)
{
    // Both rigs get the same knobs and extra cables. Only the patched rig also gets the cable from
    // the output that normally feeds the input. Each rig then plays note 60 and then 67, each held
    // for 9600 samples and released for 9600.
    const NormalledCase& c = GetParam();
    VoiceRig plain (voiceRate), patched (voiceRate);
    for (auto* rig : { &plain, &patched })
    {
        for (auto [k, v] : c.knobs)
            rig->knobs[(size_t) k] = v;
        for (auto [from, to] : c.extraCables)
            patch (rig->routing, from, to);
    }
    patch (patched.routing, c.output, c.input);

    std::vector<float> a, b;
    for (auto* rig : { &plain, &patched })
    {
        auto& out = rig == &plain ? a : b;
        for (int note : { 60, 67 })
        {
            rig->noteOn (note);
            auto part = rig->renderBlocks (9600);
            out.insert (out.end(), part.begin(), part.end());
            rig->noteOff();
            part = rig->renderBlocks (9600);
            out.insert (out.end(), part.begin(), part.end());
        }
    }

    ASSERT_EQ (a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differing += sameBits (a[i], b[i]) ? 0u : 1u;
    EXPECT_EQ (differing, 0u) << c.name;
    EXPECT_GT (rms (a), 0.01) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    Jacks, NormalledDefault,
    ::testing::Values (
        NormalledCase { "total_in", Jack::totalIn, Jack::mgTriOut,
                        { { Knob::fmMg, 0.3f }, { Knob::lpfModMg, 0.2f }, { Knob::hpfModMg, 0.1f }, { Knob::lpfCutoff, 0.6f } },
                        {} },
        NormalledCase { "freq_in", Jack::freqIn, Jack::eg1Out,
                        { { Knob::fmEg1, 0.3f }, { Knob::eg1Attack, 0.3f }, { Knob::eg1Release, 0.3f } }, {} },
        NormalledCase { "vco12_cv_in", Jack::vco12CvIn, Jack::kbdCvOut, { { Knob::portamento, 0.5f } }, {} },
        NormalledCase { "vca_ctrl_in", Jack::vcaCtrlIn, Jack::eg1Out, { { Knob::eg1Attack, 0.4f } },
                        { { Jack::whiteOut, Jack::vcaIn }, { Jack::vcaOut, Jack::extSigIn } } },
        NormalledCase { "eg1_trig_in", Jack::eg1TrigIn, Jack::kbdTrigOut,
                        { { Knob::fmEg1, 0.2f }, { Knob::eg1Attack, 0.2f }, { Knob::eg1Release, 0.2f } }, {} },
        NormalledCase { "kbd_trig_in", Jack::kbdTrigIn, Jack::kbdTrigOut,
                        { { Knob::eg2Attack, 0.2f }, { Knob::eg2Release, 0.2f } }, {} },
        NormalledCase { "sh_clock_in", Jack::shClockIn, Jack::mswOut, {},
                        { { Jack::whiteOut, Jack::shIn }, { Jack::shOut, Jack::extSigIn } } }),
    [] (const auto& test) { return std::string (test.param.name); });
// clang-format on

TEST_F (FlushedTest, UnpatchedExternalSignalIsSilence)
{
    // With both oscillators off and nothing into the external signal input, the output must be
    // exactly zero, not merely quiet.
    VoiceRig rig (voiceRate);
    rig.knobs[Knob::vco1Level] = 0.0f;
    rig.knobs[Knob::vco2Level] = 0.0f;
    rig.noteOn (60);
    const auto quiet = rig.renderBlocks (9600);
    EXPECT_EQ (rms (quiet), 0.0);

    patch (rig.routing, Jack::whiteOut, Jack::extSigIn);
    EXPECT_GT (rms (rig.renderBlocks (9600)), 0.05);
}

TEST_F (FlushedTest, VoiceVcaFollowsEg2UnlessGainInOpensIt)
{
    // Held for 4800 samples, then released for 96000. The voice must be inactive and close to
    // silent.
    VoiceRig rig (voiceRate);
    rig.noteOn (60);
    rig.renderBlocks (4800);
    rig.noteOff();
    rig.renderBlocks (96000); // the release and the DC blocker's tail are long over
    EXPECT_FALSE (rig.voice.active);
    EXPECT_LT (rms (rig.renderBlocks (4800)), 1e-4);

    // "msw_out" rests at 1: with it in "gain_in" the voice drones without a key.
    patch (rig.routing, Jack::mswOut, Jack::gainIn);
    const auto drone = rig.renderBlocks (19200);
    EXPECT_GT (rms (drone, 9600), 0.1);
}

TEST_F (FlushedTest, FilterCutoffsFollowEg2UnlessPatched)
{
    // With the cutoff at its lowest and EG2 modulation at full, a sustaining EG2 opens the
    // low-pass. Patching EG2's reverse output into the cutoff input replaces that, and the level
    // must drop below 5% of the open case.
    auto level = [] (bool closeWithCable)
    {
        VoiceRig rig (voiceRate);
        rig.knobs[Knob::lpfCutoff] = 0.0f; // about 50 Hz
        rig.knobs[Knob::lpfModEg2] = 1.0f; // ten octaves per unit
        if (closeWithCable)
            patch (rig.routing, Jack::eg2RevOut, Jack::lpfCutIn);
        rig.noteOn (69);
        return rms (rig.renderBlocks (19200), 9600);
    };
    const double open = level (false);
    const double closed = level (true);
    EXPECT_GT (open, 0.2);
    EXPECT_LT (closed, open * 0.05);
}

TEST_F (FlushedTest, Vco2TakesVco1sCvUnlessPatched)
{
    // The wheel at 1 is a CV of one unit: 163.516 Hz at 8'.
    VoiceRig both (voiceRate);
    vco2Alone (both);
    both.settings.wheel = 1.0f;
    patch (both.routing, Jack::wheelOut, Jack::vco12CvIn);
    both.noteOn (69);
    // The CV is linear in frequency. The wheel at 1 into the shared CV gives 163.516 Hz, replacing
    // the keyboard's CV. The wheel at 0.5 into VCO 2's own CV gives half that, 81.758 Hz.
    EXPECT_NEAR (zeroCrossingFrequency (both.renderBlocks (57600), voiceRate, 9600), 163.516, 0.02);

    VoiceRig onlyVco2 (voiceRate);
    vco2Alone (onlyVco2);
    onlyVco2.settings.wheel = 0.5f;
    patch (onlyVco2.routing, Jack::wheelOut, Jack::vco2CvIn);
    onlyVco2.noteOn (69);
    EXPECT_NEAR (zeroCrossingFrequency (onlyVco2.renderBlocks (57600), voiceRate, 9600), 81.758, 0.02);
}

TEST_F (FlushedTest, EspTakesTheEngineInputUnlessPatched)
{
    std::vector<float> sine (19200);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 440.0 * (double) i / voiceRate);

    VoiceRig rig (voiceRate);
    // With no input the envelope stays at 0 and the trigger LED off. With a 440 Hz sine at 0.5 the
    // envelope rises above 0.2, the LED lights and the trigger output sits at 0, having rested at
    // 1 from prepare.
    rig.render (19200, nullptr);
    EXPECT_EQ (rig.voice.signals[Jack::espEnvOut], 0.0f);
    EXPECT_FALSE (rig.voice.ledEspTrig);

    rig.render (19200, sine.data());
    EXPECT_GT (rig.voice.signals[Jack::espEnvOut], 0.2f);
    EXPECT_TRUE (rig.voice.ledEspTrig);
    EXPECT_EQ (rig.voice.signals[Jack::espTrigOut], 0.0f);

    // Patched from a silent source, the input no longer reaches it.
    VoiceRig quiet (voiceRate);
    // The VCA output is silent here because nothing feeds the VCA's input, so the ESP hears
    // nothing although the engine input carries the sine.
    patch (quiet.routing, Jack::vcaOut, Jack::espIn);
    quiet.render (19200, sine.data());
    EXPECT_LT (quiet.voice.signals[Jack::espEnvOut], 1e-6f);
}

TEST_F (FlushedTest, SampleAndHoldWithoutClockNeverSamples)
{
    // White noise reaches the sample-and-hold, but with no clock patched its output stays at
    // exactly 0 over 20 renders.
    VoiceRig rig (voiceRate);
    patch (rig.routing, Jack::whiteOut, Jack::shIn);
    rig.noteOn (60);
    for (int i = 0; i < 20; ++i)
    {
        rig.render (960);
        EXPECT_EQ (rig.voice.signals[Jack::shOut], 0.0f);
    }

    // Clocked by the MG square it takes a new value once per MG cycle.
    patch (rig.routing, Jack::mgSqOut, Jack::shClockIn);
    // 3000 renders of 64 samples make one second, so at 25.1 Hz about 25 new values are expected.
    rig.knobs[Knob::mgFreq] = 1.0f; // 25.1 Hz
    int changes = 0;
    float last = rig.voice.signals[Jack::shOut];
    for (int i = 0; i < 192000 / 64; ++i)
    {
        rig.render (64);
        const float now = rig.voice.signals[Jack::shOut];
        changes += now != last ? 1 : 0;
        last = now;
    }
    EXPECT_NEAR (changes, 25, 1);
}

TEST_F (FlushedTest, ModulationVcaScalesItsInputByTheControl)
{
    // Each step checks the VCA output: 0 with nothing patched, still 0 with EG1 at rest, 0.5 once
    // EG1 holds at 1 with the wheel at 0.5, and 0.6 when a control of 1.6 is limited to 1.2.
    VoiceRig rig (voiceRate);
    rig.render (64);
    EXPECT_EQ (rig.voice.signals[Jack::vcaOut], 0.0f); // "vca_in" unpatched

    patch (rig.routing, Jack::wheelOut, Jack::vcaIn);
    rig.settings.wheel = 0.5f;
    rig.render (64);
    EXPECT_EQ (rig.voice.signals[Jack::vcaOut], 0.0f); // EG1 at rest

    rig.noteOn (60);
    rig.render (4800);
    EXPECT_FLOAT_EQ (rig.voice.signals[Jack::vcaOut], 0.5f); // EG1 holds at 1

    patch (rig.routing, Jack::kbdCvOut, Jack::vcaCtrlIn); // 1.6 for note 60, limited to 1.2
    rig.render (64);
    EXPECT_FLOAT_EQ (rig.voice.signals[Jack::vcaOut], 0.6f);
}

// ---- Patched paths -----------------------------------------------------------------------------

TEST_F (FlushedTest, MgTriangleIntoTotalGivesVibratoAtTheMgRate)
{
    VoiceRig rig (voiceRate);
    vco1Alone (rig);
    patch (rig.routing, Jack::mgTriOut, Jack::totalIn);
    rig.knobs[Knob::fmMg] = 0.2f;   // 0.2 octaves per unit, the triangle spans +-0.5
    rig.knobs[Knob::mgFreq] = 0.5f; // 0.5 * 25 * 0.5 + 0.1 = 6.35 Hz
    rig.noteOn (69);
    // Two seconds, enough for about a dozen vibrato cycles at 6.35 Hz.
    const auto out = rig.renderBlocks (192000 * 2);

    // Instantaneous frequency from successive zero crossings, then its own rate of oscillation.
    std::vector<double> times, freqs;
    double previous = -1.0;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i - 1] < 0.0f && out[i] >= 0.0f)
        {
            // Each upward zero crossing is placed between samples by linear interpolation. The gap
            // from the previous crossing gives one period, so each entry of freqs is one cycle's
            // frequency.
            const double t = (double) (i - 1) + (double) -out[i - 1] / ((double) out[i] - (double) out[i - 1]);
            if (previous >= 0.0)
            {
                times.push_back (t / voiceRate);
                freqs.push_back (voiceRate / (t - previous));
            }
            previous = t;
        }
    const auto [lo, hi] = std::minmax_element (freqs.begin(), freqs.end());
    // The triangle's ±0.5 times 0.2 octaves is ±0.1 octave, which is ±120 cents around 440 Hz.
    EXPECT_NEAR (cents (*hi, 440.0), 120.0, 6.0); // the triangle's +-0.5 times 0.2 octaves
    EXPECT_NEAR (cents (*lo, 440.0), -120.0, 6.0);

    const double mean = 440.0;
    std::vector<double> upCrossings;
    for (size_t i = 1; i < freqs.size(); ++i)
        if (freqs[i - 1] < mean && freqs[i] >= mean)
            upCrossings.push_back (times[i]);
    ASSERT_GE (upCrossings.size(), 10u);
    // N upward crossings of 440 Hz span N - 1 vibrato cycles, so dividing by the time between the
    // first and last crossing gives the vibrato rate.
    const double rate = (double) (upCrossings.size() - 1) / (upCrossings.back() - upCrossings.front());
    EXPECT_NEAR (rate, 6.35, 0.05);
}

TEST_F (FlushedTest, MgSquareIntoKeyboardTriggerGatesTheFallingHalfOneSampleLate)
{
    VoiceRig rig (voiceRate);
    patch (rig.routing, Jack::mgSqOut, Jack::kbdTrigIn);
    rig.knobs[Knob::mgFreq] = 1.0f;
    // No note is played, so the voice is made active by hand.
    rig.voice.active = true;

    int gateOns = 0, gateOffs = 0;
    float previousSquare = rig.voice.signals[Jack::mgSqOut];
    bool gateExpected = false;
    for (int i = 0; i < 19200; ++i)
    {
        rig.render (1);
        // The gate this sample follows the square of the previous sample (low = on).
        for (int e = 0; e < rig.voice.eventCount; ++e)
        {
            // The square below 0.3 means gate on, and each event must agree with the square from
            // the render before.
            EXPECT_EQ (rig.voice.events[e].isOn, previousSquare < 0.3f);
            (rig.voice.events[e].isOn ? gateOns : gateOffs) += 1;
        }
        gateExpected = previousSquare < 0.3f;
        EXPECT_EQ (rig.voice.prevGate, gateExpected);
        previousSquare = rig.voice.signals[Jack::mgSqOut];
    }
    // 0.1 s at 25.1 Hz gives about 2.5 rising and 2.5 falling edges.
    EXPECT_NEAR (gateOns, 2.5, 1.5); // 25.1 Hz for 0.1 s
    EXPECT_NEAR (gateOffs, 2.5, 1.5);
    EXPECT_TRUE (rig.voice.active); // a patched trigger keeps the voice active
}

TEST_F (FlushedTest, SignalOutReachesAnInputOneSampleLate)
{
    VoiceRig rig (voiceRate);
    patch (rig.routing, Jack::signalOut, Jack::vcaIn); // VCA control: EG1, which holds at 1
    rig.noteOn (60);
    rig.render (2000);
    for (int i = 0; i < 500; ++i)
    {
        // With EG1 holding at 1, the VCA passes its input unchanged, so each render's VCA output
        // equals the signal output of the render before.
        const float previousOut = rig.voice.signals[Jack::signalOut];
        rig.render (1);
        EXPECT_EQ (rig.voice.signals[Jack::vcaOut], previousOut);
    }
}

TEST_F (FlushedTest, NegativePitchCvStopsBothOscillators)
{
    VoiceRig rig (voiceRate);
    patch (rig.routing, Jack::eg2RevOut, Jack::vco12CvIn); // minus EG2, -1 while sustaining
    rig.noteOn (60);
    rig.render (4800);
    // Phases are captured after the first 4800 samples. Over the next 4800 they must not move, and
    // both increments must be exactly 0.
    const float phase1 = rig.voice.vco1.phase, phase2 = rig.voice.vco2.phase;
    rig.render (4800);
    EXPECT_EQ (rig.voice.vco1.increment, 0.0f);
    EXPECT_EQ (rig.voice.vco2.increment, 0.0f);
    EXPECT_EQ (rig.voice.vco1.phase, phase1);
    EXPECT_EQ (rig.voice.vco2.phase, phase2);
}

TEST_F (FlushedTest, RingWithVco1PulseAtMaximumIsVco2sSquare)
{
    // VCO 1 is silent in the mix but still drives the ring modulator. With its pulse width at 1,
    // the ring wave must equal VCO 2's square bit for bit.
    VoiceRig ring (voiceRate), square (voiceRate);
    for (auto* rig : { &ring, &square })
    {
        rig->knobs[Knob::vco1Level] = 0.0f;
        rig->knobs[Knob::vco1Pw] = 1.0f;
        rig->noteOn (57);
    }
    ring.knobs[Knob::vco2Wave] = 3.0f;
    square.knobs[Knob::vco2Wave] = 1.0f;
    const auto a = ring.renderBlocks (19200);
    const auto b = square.renderBlocks (19200);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE (sameBits (a[i], b[i])) << i;
    EXPECT_GT (rms (a), 0.1);
}

// ---- Gates, retriggers, events ---------------------------------------------------------------

TEST_F (FlushedTest, RetriggerDropsTheGateForOneSampleAndRestartsTheEnvelopes)
{
    VoiceRig rig (voiceRate);
    rig.knobs[Knob::eg2Sustain] = 0.5f;
    rig.knobs[Knob::eg2Attack] = 0.3f;
    rig.knobs[Knob::eg1Attack] = 0.5f;
    rig.noteOn (60);
    rig.render (192000);
    ASSERT_EQ (rig.voice.eg2Stage, Eg2Stage::Sustain);
    // EG2's level while sustaining at 0.5, for comparison with the level the retriggered attack
    // starts from.
    const float before = rig.voice.eg2Level;

    rig.noteOn (64); // gate already on: retrigger
    rig.render (64);
    // The retrigger logs exactly two events: the gate off at offset 0 and on again at offset 1.
    ASSERT_EQ (rig.voice.eventCount, 2);
    EXPECT_FALSE (rig.voice.events[0].isOn);
    EXPECT_EQ (rig.voice.events[0].sampleOffset, 0);
    EXPECT_TRUE (rig.voice.events[1].isOn);
    EXPECT_EQ (rig.voice.events[1].sampleOffset, 1);
    // One sample of release, then the attack from the level it had, not from 0.
    EXPECT_EQ (rig.voice.eg2Stage, Eg2Stage::Attack);
    EXPECT_EQ (rig.voice.eg1Stage, Eg1Stage::Attack);
    const float restarted = rig.voice.eg2Level;
    EXPECT_NEAR (restarted, before, 0.01f);
    rig.render (9600);
    EXPECT_GT (rig.voice.eg2Level, restarted + 0.1f);
}

TEST_F (FlushedTest, GateEventLogKeepsTheFirst64)
{
    // At a 200 Hz voice rate a 25 Hz MG square toggles the gate 250 times in five seconds.
    VoiceRig rig (200.0f);
    patch (rig.routing, Jack::mgSqOut, Jack::kbdTrigIn);
    rig.knobs[Knob::mgFreq] = 1.0f;
    rig.render (1000);
    // 250 toggles fit in 1000 samples, one every 4 samples, yet only 64 are logged. Their offsets
    // rise and alternate on and off, and the last lies before sample 400, so the log holds the
    // earliest events rather than the latest.
    ASSERT_EQ (rig.voice.eventCount, 64);
    for (int e = 1; e < 64; ++e)
    {
        EXPECT_GT (rig.voice.events[e].sampleOffset, rig.voice.events[e - 1].sampleOffset);
        EXPECT_NE (rig.voice.events[e].isOn, rig.voice.events[e - 1].isOn);
    }
    EXPECT_LT (rig.voice.events[63].sampleOffset, 400);
}

TEST_F (FlushedTest, HugeFrequencyModulationLogsAFiniteFrequency)
{
    VoiceRig rig (voiceRate);
    patch (rig.routing, Jack::kbdCvOut, Jack::freqIn); // 76.7 times five octaves
    rig.knobs[Knob::fmEg1] = 1.0f;
    rig.noteOn (127);
    rig.render (64);
    const float f = gateOnFrequency (rig.voice);
    EXPECT_TRUE (std::isfinite (f));
    // The logged frequency is finite but at least 1e38. The oscillator's increment is held at 0.45
    // cycles per sample.
    EXPECT_GE (f, 1e38f);
    EXPECT_FLOAT_EQ (rig.voice.vco1.increment, 0.45f);
}

TEST_F (FlushedTest, PortamentoGlidesWithItsTimeConstant)
{
    VoiceRig rig (48000.0f);
    rig.noteOn (60);
    rig.render (64);
    rig.knobs[Knob::portamento] = 1.0f; // two seconds
    rig.noteOn (72);
    // At 48 kHz, 96000 samples are two seconds, one time constant, so a fraction e^-1 of the step
    // from note 60 to note 72 must remain.
    rig.render (96000);
    const float start = 0.2f * notePitch (60), target = 0.2f * notePitch (72);
    const float remaining = (target - rig.voice.signals[Jack::kbdCvOut]) / (target - start);
    EXPECT_NEAR (remaining, std::exp (-1.0f), 0.002f);

    rig.knobs[Knob::portamento] = 0.005f; // below 0.01: no glide
    rig.noteOn (48);
    rig.render (1);
    // With portamento below 0.01, one sample already reaches the new note's CV.
    EXPECT_FLOAT_EQ (rig.voice.signals[Jack::kbdCvOut], 0.2f * notePitch (48));
}

TEST_F (FlushedTest, VoiceFallsInactiveOnceSilentButNotWithAPatchedTrigger)
{
    VoiceRig rig (voiceRate);
    rig.noteOn (60);
    rig.render (960);
    rig.noteOff();
    rig.render (96000); // the release, then the DC blocker's tail
    EXPECT_FALSE (rig.voice.active);
    EXPECT_EQ (rig.voice.ledEg, 0.0f);

    // msw_out rests at 1 and never falls, so the patched trigger never opens the gate, yet it
    // still keeps a hand-activated voice active.
    patch (rig.routing, Jack::mswOut, Jack::kbdTrigIn); // never triggers
    rig.voice.active = true;
    rig.render (96000);
    EXPECT_TRUE (rig.voice.active);
}

TEST_F (FlushedTest, LedsShowTheMgTheFirstEnvelopeAndTheEsp)
{
    VoiceRig rig (voiceRate);
    rig.noteOn (60);
    rig.knobs[Knob::eg1Attack] = 0.5f;
    // Over 200 blocks the EG LED must equal EG1's level exactly, the MG LED must show the MG
    // square above 0, and the ESP peak LED stays off with no input.
    for (int i = 0; i < 200; ++i)
    {
        rig.render (256);
        EXPECT_EQ (rig.voice.ledEg, rig.voice.eg1Level);
        EXPECT_EQ (rig.voice.ledMg, rig.voice.mgSquare > 0.0f);
        EXPECT_FALSE (rig.voice.ledEspPeak);
    }

    std::vector<float> loud (256, 1.0f);
    rig.knobs[Knob::espLevel] = 1.0f; // gain 20
    rig.render (256, loud.data());
    EXPECT_TRUE (rig.voice.ledEspPeak);
}

TEST_F (FlushedTest, PrepareKeepsEnvelopesAndGivesTheSameStartForTheSameSeed)
{
    // Two voices prepared with the same seed must start alike, while another seed gives another
    // phase. Both trigger outputs start at 1 and the glide pitch at 8.
    Voice a, b;
    a.prepare (voiceRate, 99u);
    b.prepare (voiceRate, 99u);
    EXPECT_EQ (a.vco1.phase, b.vco1.phase);
    EXPECT_EQ (a.mgPhase, b.mgPhase);
    EXPECT_EQ (a.driftOffset2, b.driftOffset2);
    EXPECT_EQ (a.signals[Jack::kbdTrigOut], 1.0f);
    EXPECT_EQ (a.signals[Jack::espTrigOut], 1.0f);
    EXPECT_FLOAT_EQ (a.pitchGlide, 8.0f);

    Voice c;
    c.prepare (voiceRate, 100u);
    EXPECT_NE (a.vco1.phase, c.vco1.phase);

    a.eg2Stage = Eg2Stage::Sustain;
    a.eg2Level = 0.7f;
    // Preparing again at another rate keeps the envelope's stage and level, but recomputes the DC
    // blocker as a one-pole at 4 Hz: exp(-2π * 4 / 96000).
    a.prepare (96000.0f, 99u);
    EXPECT_EQ (a.eg2Stage, Eg2Stage::Sustain);
    EXPECT_EQ (a.eg2Level, 0.7f);
    EXPECT_NEAR (a.dcCoefficient, std::exp (-2.0 * 3.141592653589793 * 4.0 / 96000.0), 1e-6);
}

// ---- Feedback patches ------------------------------------------------------------------------

TEST_F (FlushedTest, FeedbackThroughTheFilterScreamsButStaysFinite)
{
    VoiceRig rig (voiceRate);
    rig.settings.filterRevision = 2;
    rig.knobs[Knob::volume] = 0.9f;
    patch (rig.routing, Jack::signalOut, Jack::extSigIn);
    rig.noteOn (60);
    double sumSquares = 0.0;
    for (int block = 0; block < 750; ++block)
    {
        // 750 blocks of 256 samples make one second at 192 kHz, and every sample must be finite.
        const auto out = rig.render (256);
        for (float x : out)
        {
            ASSERT_TRUE (std::isfinite (x));
            sumSquares += (double) x * x;
        }
    }
    EXPECT_GT (std::sqrt (sumSquares / (750.0 * 256.0)), 1.0); // loud, not silenced

    // Pulled out, the voice plays normally again.
    rig.routing = unpatched();
    // One second to settle after the cable is pulled, then the level must lie between 0.1 and 2.
    rig.renderBlocks (192000);
    const auto after = rig.renderBlocks (19200);
    EXPECT_GT (rms (after), 0.1);
    EXPECT_LT (rms (after), 2.0);
}

TEST_F (FlushedTest, PatchedSignalsAreBoundedLikeSupplyRails)
{
    // The modulation VCA fed back into itself at its top gain of 1.2 grows each sample until the
    // rails hold its input.
    VoiceRig rig (voiceRate);
    patch (rig.routing, Jack::kbdCvOut, Jack::vcaCtrlIn); // 1.6, limited to 1.2
    patch (rig.routing, Jack::wheelOut, Jack::vcaIn);
    rig.settings.wheel = 1.0f;
    rig.render (1);
    // A control of 1.6 is limited to 1.2 and the wheel gives 1, so the first sample is 1.2.
    EXPECT_FLOAT_EQ (rig.voice.signals[Jack::vcaOut], 1.2f);

    patch (rig.routing, Jack::vcaOut, Jack::vcaIn);
    rig.render (2000);
    // With the VCA output fed back to its input, each sample multiplies by 1.2 until the patch
    // rail limits the input. The output then settles at 1.2 times the rail.
    EXPECT_FLOAT_EQ (rig.voice.signals[Jack::vcaOut], 1.2f * patchRail);
}

TEST_F (FlushedTest, DcBlockerClearsItselfWhenItStopsBeingFinite)
{
    VoiceRig rig (voiceRate);
    rig.noteOn (60);
    rig.render (960);
    // An infinite DC blocker output is forced in. The next render must stay finite and the voice
    // must still sound afterwards.
    rig.voice.dcOut = std::numeric_limits<float>::infinity();
    const auto out = rig.render (960);
    for (float x : out)
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_GT (rms (rig.render (9600)), 0.1);
}

// ---- exp2Poly and the four-lane filters -------------------------------------------------------

TEST_F (FlushedTest, FiltersSetOutOfTheChainsFormPlayAsSet)
{
    // The low-pass made a second high-pass: the voice no longer takes the chain, and renders
    // each sample through its two filters as they are set, alone or beside other voices.
    VoiceRig chained (voiceRate), twoHighPasses (voiceRate);
    for (auto* rig : { &chained, &twoHighPasses })
    {
        rig->knobs[Knob::vco1Wave] = 1.0f; // sawtooth
        rig->knobs[Knob::vco2Level] = 0.0f;
        rig->knobs[Knob::eg2Sustain] = 1.0f;
        for (int k : { Knob::hpfCutoff, Knob::hpfPeak, Knob::lpfPeak, Knob::hpfModMg, Knob::hpfModEg2, Knob::lpfModMg,
                       Knob::lpfModEg2 })
            rig->knobs[(size_t) k] = 0.0f;
        rig->knobs[Knob::lpfCutoff] = 0.5f; // about 500 Hz
        rig->noteOn (36);
    }
    // Mode 1 makes the low-pass a high-pass, as in the scalar filter test below.
    twoHighPasses.voice.lpf.mode = 1;
    ASSERT_TRUE (chained.voice.filtersChained());
    ASSERT_FALSE (twoHighPasses.voice.filtersChained());

    // Copies both voices as they stand after noteOn, before either rig renders, so the lane render
    // starts from the same state as the solo renders. The unchained voice comes first.
    Voice inLanes[2] = { twoHighPasses.voice, chained.voice };
    Voice* const lanePtrs[2] = { &inLanes[0], &inLanes[1] };
    const int n = 96000;
    const auto high = twoHighPasses.render (n);
    const auto low = chained.render (n);
    std::vector<float> left ((size_t) n, 0.0f), right ((size_t) n, 0.0f);
    // Two voices at width 4 into zeroed buffers. Each left sample must equal the sum of the two
    // solo renders exactly.
    Voice::renderLanes (lanePtrs, 2, left.data(), right.data(), nullptr, n, chained.knobs.data(),
                        chained.routing.data(), chained.settings, 0.0f, 4);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (left[(size_t) i], high[(size_t) i] + low[(size_t) i]) << "sample " << i;

    // Against the chain, the 65 Hz fundamental falls and the 61st harmonic (4 kHz) rises.
    const double f0 = 440.0 * std::exp2 ((36 - 69) / 12.0);
    auto ratio = [&] (double f)
    {
        // Amplitudes are measured over the second half of each render.
        return sigtest::toneAmplitude (high, n / 2, n / 2, f, voiceRate)
               / sigtest::toneAmplitude (low, n / 2, n / 2, f, voiceRate);
    };
    EXPECT_LT (ratio (f0), 0.25);
    EXPECT_GT (ratio (61.0 * f0), 10.0);
}

TEST (Exp2Poly, MatchesPowersOfTwoAcrossItsRange)
{
    // Steps of 0.37 from -126 to 126. The relative error from the exact power of two must stay
    // within 3e-7.
    for (float x = -126.0f; x <= 126.0f; x += 0.37f)
        ASSERT_NEAR (exp2Poly (x) / std::exp2 ((double) x), 1.0, 3e-7) << x;
    // At 0 the result is 0.99999976, not 1. At 3 it is exactly 8 times that, so the integer part
    // of the argument scales the result by an exact power of two.
    EXPECT_EQ (exp2Poly (0.0f), 0.99999976f);
    EXPECT_EQ (exp2Poly (3.0f), 8.0f * 0.99999976f);
}

// The filter four lanes at a time (the baseline vector width) against four filters one by one:
// random inputs with NaN, infinities and huge values, cutoffs below the 1 Hz floor.
TEST (FilterLanes, MatchTheScalarFilterBitForBit)
{
    using L = SimdLanes<xsimd::sse2>;
    using F = L::F;
    // The same mapping to [0, 1) as Fuzz::unit.
    XorShift32 rng (12345u);
    auto uniform = [&rng] (float lo, float hi)
    { return lo + (hi - lo) * ((float) (rng.next() >> 8) * 5.9604645e-08f); };

    for (const bool rev1 : { true, false })
        for (const bool highPass : { true, false })
        {
            VoiceFilter scalar[4];
            FilterLanes<L> lanes;
            const int n = 4096;
            for (int block = 0; block < 8; ++block)
            {
                const float peak = uniform (0.0f, 2.3f);
                // The lane step takes the peak already multiplied by the revision's feedback
                // factor. The scalar process takes the raw peak.
                const float kPeak = (rev1 ? filterFeedback<true> : filterFeedback<false>) *peak;
                for (int i = 0; i < n; ++i)
                {
                    alignas (16) float x[4], cutoff[4], expected[4], got[4];
                    for (int l = 0; l < 4; ++l)
                    {
                        const float r = uniform (0.0f, 1.0f);
                        // About 0.2% NaN, 0.2% infinity, 4.6% values up to ±1e6, and the rest
                        // within ±3.
                        x[l] = r < 0.002f   ? std::numeric_limits<float>::quiet_NaN()
                               : r < 0.004f ? std::numeric_limits<float>::infinity()
                               : r < 0.05f  ? uniform (-1e6f, 1e6f)
                                            : uniform (-3.0f, 3.0f);
                        // 1% of cutoffs are -5. The rest are 2^3 to 2^16, that is 8 Hz to 65536
                        // Hz.
                        cutoff[l] = uniform (0.0f, 1.0f) < 0.01f ? -5.0f : exp2Poly (uniform (3.0f, 16.0f));
                        scalar[l].mode = highPass ? 1 : 0;
                        scalar[l].revision = rev1 ? 1 : 2;
                        expected[l] = scalar[l].process (x[l], cutoff[l], peak, 192000.0f);
                    }
                    // The template arguments select the revision and the mode. Every call gets the
                    // same 0.45 * rate, the rate, and an all-true mask from F(1) == F(1).
                    const F y =
                        rev1
                            ? (highPass ? filterStep<true, true> (lanes, F::load_aligned (x), F::load_aligned (cutoff),
                                                                  F (kPeak), F (0.45f * 192000.0f), F (192000.0f),
                                                                  F (1.0f) == F (1.0f))
                                        : filterStep<true, false> (lanes, F::load_aligned (x), F::load_aligned (cutoff),
                                                                   F (kPeak), F (0.45f * 192000.0f), F (192000.0f),
                                                                   F (1.0f) == F (1.0f)))
                            : (highPass
                                   ? filterStep<false, true> (lanes, F::load_aligned (x), F::load_aligned (cutoff),
                                                              F (kPeak), F (0.45f * 192000.0f), F (192000.0f),
                                                              F (1.0f) == F (1.0f))
                                   : filterStep<false, false> (lanes, F::load_aligned (x), F::load_aligned (cutoff),
                                                               F (kPeak), F (0.45f * 192000.0f), F (192000.0f),
                                                               F (1.0f) == F (1.0f)));
                    y.store_aligned (got);
                    for (int l = 0; l < 4; ++l)
                        ASSERT_TRUE (sameBits (got[l], expected[l]))
                            << "rev1 " << rev1 << " high-pass " << highPass << " lane " << l << " sample " << i << ": "
                            << got[l] << " vs " << expected[l];
                }
                // After each block the lanes' s1 state must also match each scalar filter's s1 bit
                // for bit.
                alignas (16) float s1[4];
                lanes.s1.store_aligned (s1);
                for (int l = 0; l < 4; ++l)
                    EXPECT_TRUE (sameBits (s1[l], scalar[l].s1));
            }
        }
}
