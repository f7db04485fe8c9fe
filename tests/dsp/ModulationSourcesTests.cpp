#include "ModulationSources.h"
#include "VoiceKernel.h"
#include "VoiceBlocksTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A voice's modulation sources run through the stages its kernel runs, one sample per call of
// step; `mod` shows their state after every step.
struct Driver
{
    Voice voice;
    Voice* const voices[1] { &voice };
    VoiceLaneState<ScalarLanes> lanes;
    ModulationParameters& p = voice.setup.mod;
    ModulationLanes<ScalarLanes>& mod = lanes.md;

    Driver (const ModulationKnobs& knobs, float rate, const EngineSettings& settings = {})
    {
        voice.voiceRate = rate;
        p = voice.beginRender (knobs, settings, rate);
        loadVoiceLanes (lanes, voices, 1);
    }
    Driver (const Driver&) = delete;

    // One sample with the voice gate g driving EG2 and, unless given apart, EG1's trigger too.
    void step (bool g) { step (g, g); }

    void step (bool g, bool e)
    {
        modulationStage (lanes, VoiceLaneSetup<ScalarLanes> (voice, nullptr), { g, e }, 0);
        settleFlags (lanes);
    }

    void sampleAndHold (float clock, float input)
    {
        sampleAndHoldStage (lanes, clock, input);
        settleFlags (lanes);
    }
};

ModulationKnobs fastKnobs()
{
    ModulationKnobs k;
    k.eg1Delay = 0.0f;
    k.eg1Attack = 0.0f;
    k.eg1Release = 0.0f;
    k.eg2Hold = 0.0f;
    k.eg2Attack = 0.0f;
    k.eg2Decay = 0.0f;
    k.eg2Sustain = 0.5f;
    k.eg2Release = 0.0f;
    return k;
}
} // namespace

TEST (ModulationSources, KnobCurves)
{
    struct Case
    {
        float (*curve) (float);
        float knob;
        float seconds;
    };
    // clang-format off
    const Case cases[] = {
        { eg1DelayTime, 0.0f, 0.0f },        { eg1DelayTime, 0.004f, 0.0f },      { eg1DelayTime, 0.5f, 1.25f },
        { eg1DelayTime, 1.0f, 10.0f },       { eg1DelayTime, 2.0f, 10.0f },
        { eg2HoldTime, 0.0049f, 0.0f },      { eg2HoldTime, 0.5f, 2.5f },         { eg2HoldTime, 1.0f, 20.0f },
        { envelopeAttackTime, 0.0f, 0.000576f }, { envelopeAttackTime, -1.0f, 0.000576f },
        { envelopeAttackTime, 1.0f, 7.2f },  { envelopeAttackTime, 0.5f, 0.125f * 7.1994243f + 0.000576f },
        { envelopeDecayTime, 0.0f, 0.0005f }, { envelopeDecayTime, 1.0f, 2.5f },   { envelopeDecayTime, 3.0f, 2.5f },
        { mgRiseShare, 0.0f, 1.0f / 81.0f }, { mgRiseShare, 0.5f, 0.5f },         { mgRiseShare, 1.0f, 80.0f / 81.0f },
        { mgFreeFrequency, 0.0f, 0.1f },     { mgFreeFrequency, 1.0f, 25.1f },    { mgFreeFrequency, 0.5f, 6.35f },
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_NEAR (c.curve (c.knob), c.seconds, 1e-6f * (1.0f + c.seconds)) << "knob " << c.knob;
}

TEST (ModulationSources, AttackReachesFullLevelAfterLnFiveAttackTimes)
{
    // Aimed at 1.25 and stopped at 1: from 0 that takes ln 5 (1.609) time constants. With the
    // fastest attack (0.576 ms) at 192 kHz: 178 samples.
    {
        ModulationKnobs k = fastKnobs();
        Driver d (k, 192000.0f);
        int samples = 0;
        while (d.mod.eg1Stage != Eg1Stage::Hold && samples < 1000)
        {
            d.step (true);
            ++samples;
        }
        EXPECT_EQ (samples, 178);
        EXPECT_EQ (d.mod.eg1Level, 1.0f);
        EXPECT_EQ (d.mod.eg2Stage, Eg2Stage::Decay); // EG2 has the same attack here
    }
    // The slowest (7.2 s) at 48 kHz: about 11.6 seconds (single-precision steps this small round
    // the level up slightly faster, by about 1 %).
    {
        ModulationKnobs k = fastKnobs();
        k.eg1Attack = 1.0f;
        Driver d (k, 48000.0f);
        int samples = 0;
        while (d.mod.eg1Stage != Eg1Stage::Hold && samples < 48000 * 20)
        {
            d.step (true);
            ++samples;
        }
        EXPECT_NEAR (samples / 48000.0, std::log (5.0) * 7.2, 0.15);
    }
}

TEST (ModulationSources, ReleaseDecaysExponentiallyToIdle)
{
    ModulationKnobs k = fastKnobs();
    k.eg1Release = 0.5f;
    k.eg2Release = 0.5f;
    k.eg2Sustain = 1.0f;
    const float rate = 48000.0f;
    const double tr = envelopeDecayTime (0.5f);
    Driver d (k, rate);
    for (int i = 0; i < 1000; ++i)
        d.step (true);
    ASSERT_EQ (d.mod.eg1Level, 1.0f);
    ASSERT_FLOAT_EQ (d.mod.eg2Level, 1.0f);

    // One time constant after the gate falls both levels are at 1/e; below 0.00001 they stop.
    const int timeConstant = (int) std::lround (tr * rate);
    for (int i = 0; i < timeConstant; ++i)
        d.step (false);
    EXPECT_NEAR (d.mod.eg1Level, std::exp (-1.0), 0.002);
    EXPECT_NEAR (d.mod.eg2Level, std::exp (-1.0), 0.002);
    EXPECT_EQ (d.mod.eg1Stage, Eg1Stage::Release);
    EXPECT_EQ (d.mod.eg2Stage, Eg2Stage::Release);

    int more = 0;
    while (d.mod.eg1Stage != Eg1Stage::Idle && more < 100 * timeConstant)
    {
        d.step (false);
        ++more;
    }
    EXPECT_NEAR ((timeConstant + more) / (tr * rate), std::log (1e5), 0.01);
    EXPECT_EQ (d.mod.eg1Level, 0.0f);
    EXPECT_EQ (d.mod.eg2Stage, Eg2Stage::Idle);
    EXPECT_EQ (d.mod.eg2Level, 0.0f);
}

TEST (ModulationSources, Eg1DelayHoldsTheLevelThenAttacks)
{
    // "eg1_delay" at 0.5: 1.25 s, that is 60000 samples at 48 kHz; the level moves from the
    // sample after the delay has run out.
    ModulationKnobs k = fastKnobs();
    k.eg1Delay = 0.5f;
    Driver d (k, 48000.0f);
    int firstMoving = -1;
    for (int i = 0; i < 70000 && firstMoving < 0; ++i)
    {
        d.step (true);
        if (d.mod.eg1Level > 0.0f)
            firstMoving = i;
    }
    EXPECT_NEAR (firstMoving, 60000, 1);
}

TEST (ModulationSources, LongDelayAndHoldLastWhatTheKnobsSayAtHighRates)
{
    // At eight times 48 kHz and 44.1 kHz the longest EG1 delay (10 s) and EG2 hold (20 s) end within
    // a sample of their time. Counting seconds down in single precision made them up to 9 % long.
    for (float rate : { 384000.0f, 352800.0f })
    {
        ModulationKnobs k = fastKnobs();
        k.eg1Delay = 1.0f;
        k.eg2Hold = 1.0f;
        Driver d (k, rate);

        // A one-sample gate: EG2's release waits for the hold, EG1's trigger is held on.
        d.step (true);
        long long releaseAt = -1, attackAt = -1;
        for (long long i = 1; i < (long long) (rate * 25.0f) && (releaseAt < 0 || attackAt < 0); ++i)
        {
            d.step (false, true);
            if (releaseAt < 0 && d.mod.eg2Stage == Eg2Stage::Release)
                releaseAt = i;
            if (attackAt < 0 && d.mod.eg1Stage == Eg1Stage::Attack)
                attackAt = i;
        }
        // The countdown starts with the gate's own sample, so the hold's last sample is N - 1.
        EXPECT_NEAR ((double) releaseAt, 20.0 * rate - 1.0, 1.0) << "rate " << rate;
        EXPECT_NEAR ((double) attackAt, 10.0 * rate - 1.0, 1.0) << "rate " << rate;
    }
}

TEST (ModulationSources, Eg1RestartsFromItsLevel)
{
    ModulationKnobs k = fastKnobs();
    k.eg1Release = 0.3f;
    k.eg1Delay = 0.2f; // 80 ms
    const float rate = 48000.0f;
    Driver d (k, rate);

    // To the hold, then partly released.
    for (int i = 0; i < 5000; ++i)
        d.step (true, true);
    ASSERT_EQ (d.mod.eg1Stage, Eg1Stage::Hold);
    for (int i = 0; i < 1500; ++i)
        d.step (true, false);
    const float released = d.mod.eg1Level;
    ASSERT_GT (released, 0.1f);
    ASSERT_LT (released, 0.9f);

    // Triggered again during the release: the delay runs at the level it had, without dropping.
    d.step (true, true);
    EXPECT_EQ (d.mod.eg1Stage, Eg1Stage::Delay);
    EXPECT_EQ (d.mod.eg1Level, released);
    for (int i = 0; i < 1000; ++i)
        d.step (true, true);
    EXPECT_EQ (d.mod.eg1Level, released);

    // Released during the delay: it decays from that level and reaches Idle.
    d.step (true, false);
    EXPECT_EQ (d.mod.eg1Stage, Eg1Stage::Release);
    EXPECT_LT (d.mod.eg1Level, released);
    EXPECT_GT (d.mod.eg1Level, 0.99f * released);
    for (int i = 0; i < 48000 && d.mod.eg1Stage != Eg1Stage::Idle; ++i)
        d.step (true, false);
    EXPECT_EQ (d.mod.eg1Stage, Eg1Stage::Idle);

    // Without a delay, a new trigger attacks straight away from the level it has.
    ModulationKnobs noDelay = k;
    noDelay.eg1Delay = 0.0f;
    Driver e (noDelay, rate);
    for (int i = 0; i < 5000; ++i)
        e.step (true, true);
    for (int i = 0; i < 1500; ++i)
        e.step (true, false);
    const float level = e.mod.eg1Level;
    e.step (true, true);
    EXPECT_EQ (e.mod.eg1Stage, Eg1Stage::Attack);
    EXPECT_GT (e.mod.eg1Level, level);
}

TEST (ModulationSources, Eg2RunsThroughItsStages)
{
    ModulationKnobs k = fastKnobs();
    k.eg2Decay = 0.2f;
    k.eg2Sustain = 0.4f;
    Driver d (k, 48000.0f);

    std::vector<int> stages;
    auto record = [&]
    {
        if (stages.empty() || stages.back() != d.mod.eg2Stage)
            stages.push_back (d.mod.eg2Stage);
    };
    for (int i = 0; i < 48000; ++i)
    {
        d.step (true);
        record();
    }
    EXPECT_NEAR (d.mod.eg2Level, 0.4f, 0.0002f);
    for (int i = 0; i < 48000; ++i)
    {
        d.step (false);
        record();
    }
    EXPECT_EQ (stages, (std::vector<int> { Eg2Stage::Attack, Eg2Stage::Decay, Eg2Stage::Sustain, Eg2Stage::Release,
                                           Eg2Stage::Idle }));

    // A gate during the release attacks again from the level it has.
    Driver e (k, 48000.0f);
    for (int i = 0; i < 10000; ++i)
        e.step (true);
    for (int i = 0; i < 20; ++i)
        e.step (false);
    const float level = e.mod.eg2Level;
    ASSERT_GT (level, 0.0f);
    e.step (true);
    EXPECT_EQ (e.mod.eg2Stage, Eg2Stage::Attack);
    EXPECT_GT (e.mod.eg2Level, level);
}

TEST (ModulationSources, Eg2SustainAtOneEndsTheDecayAtOnceAndFollowsTheKnob)
{
    ModulationKnobs k = fastKnobs();
    k.eg2Sustain = 1.0f;
    k.eg2Decay = 1.0f;
    Driver d (k, 48000.0f);
    int sample = 0;
    while (d.mod.eg2Stage != Eg2Stage::Decay)
    {
        d.step (true);
        ++sample;
    }
    d.step (true);
    EXPECT_EQ (d.mod.eg2Stage, Eg2Stage::Sustain);
    EXPECT_EQ (d.mod.eg2Level, 1.0f);

    // A moving sustain knob is followed by a thousandth of the distance per sample.
    k.eg2Sustain = 0.5f;
    d.p = d.voice.beginRender (k, EngineSettings(), 48000.0f);
    d.step (true);
    EXPECT_FLOAT_EQ (d.mod.eg2Level, 1.0f - 0.0005f);
    for (int i = 1; i < 1000; ++i)
        d.step (true);
    EXPECT_NEAR (d.mod.eg2Level, 0.5f + 0.5f * std::exp (-1.0f), 0.001f);
    EXPECT_EQ (d.mod.eg2Stage, Eg2Stage::Sustain);
}

TEST (ModulationSources, Eg2HoldStretchesShortGates)
{
    // "eg2_hold" at 0.5: 2.5 s, 120000 samples at 48 kHz. The release starts when the gate is off
    // and the hold has run out, whichever comes later.
    struct Case
    {
        int gateSamples;
        int releaseAt;
    };
    const Case cases[] = { { 1, 119999 }, { 60000, 119999 }, { 150000, 150000 } };
    for (const auto& c : cases)
    {
        ModulationKnobs k = fastKnobs();
        k.eg2Hold = 0.5f;
        Driver d (k, 48000.0f);
        int releaseAt = -1;
        for (int i = 0; i < 200000 && releaseAt < 0; ++i)
        {
            d.step (i < c.gateSamples);
            if (d.mod.eg2Stage == Eg2Stage::Release)
                releaseAt = i;
        }
        EXPECT_NEAR (releaseAt, c.releaseAt, 1) << "gate of " << c.gateSamples << " samples";
    }
}

TEST (ModulationSources, MgShapeFollowsTheWaveKnob)
{
    struct Case
    {
        float knob;
        double risingShare;
    };
    const Case cases[] = {
        { 0.0f, 1.0 / 81.0 }, { 0.5f, 0.5 }, { 1.0f, 80.0 / 81.0 }, { 0.25f, 0.25 * 0.97530866 + 1.0 / 81.0 }
    };
    for (const auto& c : cases)
    {
        ModulationKnobs k;
        k.mgWave = c.knob;
        k.mgFreq = 1.0f; // 25.1 Hz
        Driver d (k, 48000.0f);
        int rising = 0;
        double lo = 1, hi = -1;
        const int n = 48000 * 10;
        for (int i = 0; i < n; ++i)
        {
            d.step (false);
            rising += d.mod.mgSquare > 0.0f ? 1 : 0;
            lo = std::min (lo, (double) d.mod.mgTriangle);
            hi = std::max (hi, (double) d.mod.mgTriangle);
        }
        EXPECT_NEAR ((double) rising / n, c.risingShare, 0.001) << "knob " << c.knob;
        EXPECT_NEAR (lo, -1.0, 0.01);
        EXPECT_NEAR (hi, 1.0, 0.01);
    }

    // The symmetric triangle at quarter phases.
    ModulationKnobs k;
    k.mgWave = 0.5f;
    Driver still (k, 48000.0f);
    still.p.mgIncrement = 0.0f;
    const float phases[] = { 0.0f, 0.25f, 0.5f, 0.75f };
    const float values[] = { -1.0f, 0.0f, 1.0f, 0.0f };
    const float squares[] = { 1.0f, 1.0f, -1.0f, -1.0f };
    for (int i = 0; i < 4; ++i)
    {
        still.mod.mgPhase = phases[i];
        still.step (false);
        EXPECT_FLOAT_EQ (still.mod.mgTriangle, values[i]) << "phase " << phases[i];
        EXPECT_EQ (still.mod.mgSquare, squares[i]);
    }
}

TEST (ModulationSources, MgRunsAtItsFrequencyFreeAndInSync)
{
    struct Case
    {
        bool sync;
        double bpm;
        float knob;
        double hertz;
    };
    // clang-format off
    const Case cases[] = {
        { false, 120.0, 0.0f, 0.1 }, { false, 120.0, 0.5f, 6.35 }, { false, 120.0, 1.0f, 25.1 },
        { true, 120.0, 0.5f, 3.0 },  { true, 120.0, 0.0f, 0.125 }, { true, 120.0, 1.0f, 16.0 },
        { true, 90.0, 0.4f, 1.5 },   { true, 120.0, 0.14f, 0.25 }, { true, 120.0, 0.16f, 0.5 }, // 0.14 and 0.16 round to 1 and 2
    };
    // clang-format on
    for (const auto& c : cases)
    {
        EngineSettings s;
        s.mgSync = c.sync;
        s.bpm = c.bpm;
        ModulationKnobs k;
        k.mgFreq = c.knob;
        const float rate = 4800.0f;
        Driver d (k, rate, s);
        EXPECT_NEAR (d.p.mgFrequency, c.hertz, 1e-5 * c.hertz);

        // Count whole cycles over 40 s.
        int wraps = 0;
        const int n = (int) rate * 40;
        for (int i = 0; i < n; ++i)
        {
            const float before = d.mod.mgPhase;
            d.step (false);
            wraps += d.mod.mgPhase < before ? 1 : 0;
        }
        EXPECT_NEAR (wraps, c.hertz * 40.0, 1.0) << "knob " << c.knob << (c.sync ? " sync" : " free");
    }
}

TEST (ModulationSources, SyncedMgLocksItsPhaseOnlyToAPlayingTransport)
{
    struct Case
    {
        bool sync;
        bool playing;
        double beat;
        float knob;
        float phase;
    };
    const Case cases[] = {
        { true, true, 5.5, 0.4f, 0.5f },   // one beat per cycle
        { true, true, 20.0, 0.0f, 0.25f }, // 16 beats per cycle
        { true, true, 1.0, 0.5f, 0.5f },   // 2/3 beat per cycle: 1.5 cycles
        { true, false, 5.5, 0.4f, 0.3f },  // no transport: the phase is kept
        { false, true, 5.5, 0.4f, 0.3f },  // free running: the phase is kept
    };
    for (const auto& c : cases)
    {
        EngineSettings s;
        s.mgSync = c.sync;
        s.isPlaying = c.playing;
        s.beatPosition = c.beat;
        ModulationKnobs k;
        k.mgFreq = c.knob;
        VoiceModulation mod;
        mod.mgPhase = 0.3f;
        mod.beginRender (k, s, 48000.0f);
        EXPECT_NEAR (mod.mgPhase, c.phase, 1e-6f) << "beat " << c.beat;
    }
}

TEST (ModulationSources, WhiteNoiseIsTheScaledXorshiftState)
{
    Driver d (ModulationKnobs(), 48000.0f);
    uint32_t x = 48879u;
    for (int i = 0; i < 1000; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        d.step (false);
        ASSERT_EQ (d.mod.noiseRng, x);
        ASSERT_EQ (d.mod.white, (float) (int32_t) x * 4.656613e-10f);
        ASSERT_GE (d.mod.white, -1.0f);
        ASSERT_LT (d.mod.white, 1.0f);
    }
}

TEST (ModulationSources, PinkNoiseFallsThreeDecibelsPerOctave)
{
    // Averaged spectra of white and pink; power density per octave band from 1/960 to 1/4 of the
    // rate (50 Hz to 12 kHz at 48 kHz).
    const int n = 4096;
    const int frames = 128;
    std::vector<double> whiteSpectrum (n / 2 + 1), pinkSpectrum (n / 2 + 1);
    Driver d (ModulationKnobs(), 48000.0f);
    std::vector<float> w ((size_t) n), p ((size_t) n);
    for (int f = 0; f < frames; ++f)
    {
        for (int i = 0; i < n; ++i)
        {
            d.step (false);
            const double hann = 0.5 - 0.5 * std::cos (2.0 * vbtest::pi * i / n);
            w[(size_t) i] = (float) (d.mod.white * hann);
            p[(size_t) i] = (float) (d.mod.pink * hann);
        }
        const auto pw = vbtest::powerSpectrum (w);
        const auto pp = vbtest::powerSpectrum (p);
        for (size_t k = 0; k < pw.size(); ++k)
        {
            whiteSpectrum[k] += pw[k];
            pinkSpectrum[k] += pp[k];
        }
    }

    auto slope = [&] (const std::vector<double>& spectrum)
    {
        // Least-squares line through (octave, dB of mean density) for eight octave bands.
        std::vector<double> xs, ys;
        for (int band = 0; band < 8; ++band)
        {
            const int lo = 4 << band, hi = 8 << band;
            double sum = 0;
            for (int k = lo; k < hi; ++k)
                sum += spectrum[(size_t) k];
            xs.push_back (band);
            ys.push_back (10.0 * std::log10 (sum / (hi - lo)));
        }
        double mx = 0, my = 0;
        for (size_t i = 0; i < xs.size(); ++i)
        {
            mx += xs[i];
            my += ys[i];
        }
        mx /= (double) xs.size();
        my /= (double) ys.size();
        double sxy = 0, sxx = 0;
        for (size_t i = 0; i < xs.size(); ++i)
        {
            sxy += (xs[i] - mx) * (ys[i] - my);
            sxx += (xs[i] - mx) * (xs[i] - mx);
        }
        return sxy / sxx;
    };

    EXPECT_NEAR (slope (whiteSpectrum), 0.0, 0.3);
    EXPECT_NEAR (slope (pinkSpectrum), -3.0, 0.4);
}

TEST (ModulationSources, SampleAndHoldTakesTheInputOnFallingClockEdges)
{
    struct Step
    {
        float clock;
        float input;
        float held;
    };
    // clang-format off
    const Step steps[] = {
        { 1.0f, 0.7f, 0.0f },  // high clock: nothing
        { 0.4f, 0.7f, 0.0f },  // between the thresholds: nothing
        { 0.29f, 0.7f, 0.7f }, // below 0.3: sampled
        { 0.1f, 0.2f, 0.7f },  // still low: held
        { 0.45f, 0.3f, 0.7f }, // between: still low
        { 0.2f, 0.3f, 0.7f },  // low again without having gone high: held
        { 0.51f, 0.4f, 0.7f }, // above 0.5: re-armed
        { 0.35f, 0.4f, 0.7f },
        { 0.0f, -0.6f, -0.6f }, // the next falling edge
    };
    // clang-format on
    Driver d (ModulationKnobs(), 48000.0f);
    for (const auto& s : steps)
    {
        d.sampleAndHold (s.clock, s.input);
        EXPECT_EQ (d.mod.shHeld, s.held) << "clock " << s.clock;
    }

    // A clock between the thresholds never changes the state, whatever the input.
    Driver idle (ModulationKnobs(), 48000.0f);
    for (int i = 0; i < 1000; ++i)
        idle.sampleAndHold (0.3f + 0.2f * (float) (i % 7) / 7.0f, (float) i);
    EXPECT_EQ (idle.mod.shHeld, 0.0f);
    EXPECT_FALSE (idle.mod.shClockLow);
}
