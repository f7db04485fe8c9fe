#include "Oscillators.h"
#include "VoiceKernel.h"
#include "VoiceBlocksTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
OscillatorState at (float phase, float increment)
{
    OscillatorState s;
    s.phase = phase;
    s.increment = increment;
    return s;
}

// Waveforms by what the tests call them; each renders one sample and advances the phase.
enum class Wave
{
    triangle,
    sawtooth,
    pulse,
    square,
    narrowPulse
};

float render (Wave wave, OscillatorState& s, float pw = 0.25f)
{
    uint32_t rng = 1;
    float pulse = 0.0f;
    float v = 0.0f;
    switch (wave)
    {
        case Wave::triangle: v = vco1Wave (s, 0, pw, rng, pulse); break;
        case Wave::sawtooth: v = vco1Wave (s, 1, pw, rng, pulse); break;
        case Wave::pulse: v = vco1Wave (s, 2, pw, rng, pulse); break;
        case Wave::square: v = vco2Wave (s, 1, 0.0f); break;
        case Wave::narrowPulse: v = vco2Wave (s, 2, 0.0f); break;
    }
    advancePhase (s);
    return v;
}

// The same waveforms without any correction, with the same offsets removed.
float renderNaive (Wave wave, OscillatorState& s, float pw = 0.25f)
{
    const float p = s.phase;
    float v = 0.0f;
    switch (wave)
    {
        case Wave::triangle: v = std::fabs (p - 0.5f) * 4.0f - 1.0f; break;
        case Wave::sawtooth: v = (1.0f - 2.0f * p) + (1.0f - (1.0f - 2.0f * p) * (1.0f - 2.0f * p)) * 0.02f; break;
        case Wave::pulse: v = (p < pw ? 1.0f : -1.0f) - (2.0f * pw - 1.0f); break;
        case Wave::square: v = p < 0.5f ? 1.0f : -1.0f; break;
        case Wave::narrowPulse: v = (p < 0.12f ? 1.0f : -1.0f) - (2.0f * 0.12f - 1.0f); break;
    }
    advancePhase (s);
    return v;
}
} // namespace

TEST (Oscillators, SawtoothIsTheBowedFallingRampWithItsJumpCentredOnPhaseZero)
{
    // Away from the corrections: the ramp plus the bow (0.02 at mid-cycle).
    EXPECT_FLOAT_EQ (blepSaw (at (0.5f, 0.001f)), 0.02f);
    EXPECT_FLOAT_EQ (blepSaw (at (0.25f, 0.001f)), 0.5f + 0.015f);
    EXPECT_FLOAT_EQ (blepSaw (at (0.75f, 0.001f)), -0.5f + 0.015f);
    // At the jump from -1 to +1 the corrected value is its midpoint.
    EXPECT_NEAR (blepSaw (at (0.0f, 1e-6f)), 0.0f, 1e-5f);
    // Half a sample either side of the jump the residual is 0.25 of the step towards the midpoint,
    // the same on both sides.
    EXPECT_NEAR (blepSaw (at (0.0005f, 0.001f)), 0.999f - 0.25f, 1e-4f);
    EXPECT_NEAR (blepSaw (at (0.9995f, 0.001f)), -0.999f + 0.25f, 1e-4f);
}

TEST (Oscillators, PulseWidthStaysTwoSamplesFromEitherEnd)
{
    const float dt = 0.01f;
    for (float p : { 0.005f, 0.015f, 0.03f, 0.5f, 0.97f, 0.985f, 0.995f })
    {
        EXPECT_EQ (blepPulse (at (p, dt), 0.0f), blepPulse (at (p, dt), 2.0f * dt)) << "phase " << p;
        EXPECT_EQ (blepPulse (at (p, dt), 1.0f), blepPulse (at (p, dt), 1.0f - 2.0f * dt)) << "phase " << p;
    }
    // Away from both edges the naive value: +1 inside the width, -1 after it.
    EXPECT_EQ (blepPulse (at (0.2f, dt), 0.3f), 1.0f);
    EXPECT_EQ (blepPulse (at (0.5f, dt), 0.3f), -1.0f);
    // On both edges the corrected value is the midpoint of the step.
    EXPECT_NEAR (blepPulse (at (0.0f, 1e-6f), 0.3f), 0.0f, 1e-5f);
    EXPECT_NEAR (blepPulse (at (0.3f, 1e-6f), 0.3f), 0.0f, 1e-4f);
}

TEST (Oscillators, StoppedOscillatorHoldsTheNaiveValueOfItsPhase)
{
    uint32_t rng = 1;
    float pulse = 0.0f;
    for (float p : { 0.0f, 0.3f, 0.9999f })
    {
        OscillatorState s = at (p, 0.0f);
        const float c = 1.0f - 2.0f * p;
        EXPECT_FLOAT_EQ (vco1Wave (s, 1, 0.5f, rng, pulse), c + (1.0f - c * c) * 0.02f);
        EXPECT_FLOAT_EQ (vco1Wave (s, 0, 0.5f, rng, pulse), std::fabs (p - 0.5f) * 4.0f - 1.0f);
        EXPECT_EQ (vco2Wave (s, 1, 0.0f), p < 0.5f ? 1.0f : -1.0f);
        advancePhase (s);
        EXPECT_EQ (s.phase, p);
    }
}

TEST (Oscillators, PhaseAdvancesAndWrapsIntoTheUnitInterval)
{
    OscillatorState s = at (0.875f, 0.25f);
    advancePhase (s);
    EXPECT_FLOAT_EQ (s.phase, 0.125f);
    advancePhase (s);
    EXPECT_FLOAT_EQ (s.phase, 0.375f);

    // Frequency: 1000 Hz at 48 kHz gives 1000 cycles a second.
    s = at (0.0f, 1000.0f / 48000.0f);
    int wraps = 0;
    for (int i = 0; i < 48000; ++i)
    {
        const float before = s.phase;
        advancePhase (s);
        wraps += s.phase < before ? 1 : 0;
        ASSERT_LT (s.phase, 1.0f);
    }
    EXPECT_NEAR (wraps, 1000, 1);
}

TEST (Oscillators, WaveformsHaveTheirShapeAndNoOffset)
{
    // One cycle at a low pitch: levels, means and duty cycles.
    const float dt = 1.0f / 4800.0f;
    struct Case
    {
        Wave wave;
        float pw;
        float highShare;
    };
    const Case cases[] = {
        { Wave::triangle, 0.25f, 0.5f }, { Wave::sawtooth, 0.25f, 0.51f }, { Wave::pulse, 0.25f, 0.25f },
        { Wave::pulse, 0.1f, 0.1f },     { Wave::square, 0.0f, 0.5f },     { Wave::narrowPulse, 0.0f, 0.12f },
    };
    for (const auto& c : cases)
    {
        OscillatorState s = at (0.0f, dt);
        double sum = 0, lo = 1e9, hi = -1e9;
        int high = 0;
        const int n = 4800;
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = render (c.wave, s, c.pw);
        for (float v : x)
        {
            sum += v;
            lo = std::min (lo, (double) v);
            hi = std::max (hi, (double) v);
        }
        const double mean = sum / n;
        // Share of the cycle above the midpoint of the two levels.
        const double mid = 0.5 * (lo + hi);
        for (float v : x)
            high += v > mid ? 1 : 0;

        SCOPED_TRACE ("wave " + std::to_string ((int) c.wave) + " pw " + std::to_string (c.pw));
        EXPECT_NEAR (hi - lo, 2.0, 0.01);
        EXPECT_NEAR (mean, c.wave == Wave::sawtooth ? 0.02 * 2.0 / 3.0 : 0.0, 0.002); // the bow averages 2/3 of 0.02
        EXPECT_NEAR ((double) high / n, c.highShare, 0.002); // the bow moves the saw's crossing to 0.51
    }

    // The triangle is +1 at phase 0 and -1 at phase 0.5.
    uint32_t rng = 1;
    float pulse = 0.0f;
    EXPECT_NEAR (vco1Wave (at (0.0f, 1e-6f), 0, 0.5f, rng, pulse), 1.0f, 1e-5f);
    EXPECT_NEAR (vco1Wave (at (0.5f, 1e-6f), 0, 0.5f, rng, pulse), -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ (vco1Wave (at (0.25f, 0.001f), 0, 0.5f, rng, pulse), 0.0f);
}

TEST (Oscillators, BandLimitingCutsAliasesInTheAudibleBand)
{
    // 16384 samples at 192 kHz, a whole number of cycles of an 11.7 kHz tone (bin 1001), so every
    // harmonic below half the rate falls on a multiple of bin 1001 and everything else between
    // 1 Hz and 20 kHz is folded-back alias.
    const int n = 16384;
    const int fundamentalBin = 1001;
    const double rate = 192000.0;
    const int audibleTop = (int) (20000.0 * n / rate);

    auto aliasShare = [&] (bool corrected, Wave wave)
    {
        OscillatorState s = at (0.0f, (float) fundamentalBin / (float) n);
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = corrected ? render (wave, s) : renderNaive (wave, s);
        const auto power = vbtest::powerSpectrum (x);
        double harmonics = 0, aliases = 0;
        for (int k = 1; k < (int) power.size(); ++k)
        {
            if (k % fundamentalBin == 0)
                harmonics += power[(size_t) k];
            else if (k < audibleTop)
                aliases += power[(size_t) k];
        }
        return aliases / harmonics;
    };

    for (Wave wave : { Wave::triangle, Wave::sawtooth, Wave::pulse, Wave::square, Wave::narrowPulse })
    {
        const double corrected = aliasShare (true, wave);
        const double naive = aliasShare (false, wave);
        EXPECT_LT (corrected, naive * 1e-3)
            << "wave " << (int) wave << ": " << 10.0 * std::log10 (corrected / naive) << " dB";
    }
}

TEST (Oscillators, PulseFadesOutWhenTheWidthDropsBelowTwoSamples)
{
    // "vco1_pw" at its maximum: pw 0. The pulse output is silent, the ring's pulse is constant -1.
    OscillatorState s = at (0.0f, 0.01f);
    uint32_t rng = 1;
    float pulse = 0.0f;
    for (int i = 0; i < 500; ++i)
    {
        EXPECT_EQ (vco1Wave (s, 2, 0.0f, rng, pulse), 0.0f);
        EXPECT_EQ (pulse, -1.0f);
        advancePhase (s);
    }

    // Half of two samples' width: half the level, still without offset.
    s = at (0.3f, 0.01f);
    const float full = vco1Wave (s, 2, 0.02f, rng, pulse);
    const float half = vco1Wave (s, 2, 0.01f, rng, pulse);
    EXPECT_FLOAT_EQ (half, 0.5f * full);
}

TEST (Oscillators, RingModulatorMultipliesVco2SquareByVco1PulseOfTheSameSample)
{
    // The oscillators as the voice runs them: VCO 1's sample and pulse, then VCO 2's.
    VoicePathLanes<ScalarLanes> osc;
    osc.vco1.increment = 0.0123f;
    osc.vco2.increment = 0.0071f;
    for (int i = 0; i < 2000; ++i)
    {
        const OscillatorState vco1Before = osc.vco1;
        const OscillatorState vco2Before = osc.vco2;
        const auto o = oscillatorStage (osc, 2, 0.3f, 3);
        const float expectedPulse = blepPulse (vco1Before, 0.3f);
        ASSERT_FLOAT_EQ (osc.vco1Pulse, expectedPulse);
        ASSERT_FLOAT_EQ (o.vco2, -(blepPulse (vco2Before, 0.5f) * expectedPulse));
    }

    // With VCO 1's pulse at its narrowest (-1 throughout) the ring passes VCO 2's square.
    VoicePathLanes<ScalarLanes> ring;
    VoicePathLanes<ScalarLanes> square;
    ring.vco1.increment = square.vco1.increment = 0.01f;
    ring.vco2.increment = square.vco2.increment = 0.0037f;
    for (int i = 0; i < 2000; ++i)
    {
        const auto r = oscillatorStage (ring, 2, 0.0f, 3);
        const auto s = oscillatorStage (square, 2, 0.0f, 1);
        ASSERT_FLOAT_EQ (r.vco2, s.vco2) << "sample " << i;
    }
}

TEST (Oscillators, AtTheHighestPitchSquareAndNarrowPulseAreTheSame)
{
    // Increment 0.45: both widths become 1 - 2d = 0.1.
    OscillatorState s = at (0.0f, 0.45f);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ (vco2Wave (s, 1, 0.0f), vco2Wave (s, 2, 0.0f));
        ASSERT_NEAR (vco2Wave (s, 1, 0.0f), blepPulse (s, 0.1f) - (2.0f * 0.1f - 1.0f), 1e-6f);
        advancePhase (s);
    }
}

TEST (Oscillators, NoiseIsTheXorshiftSequenceScaledToPointEightFive)
{
    uint32_t rng = 19088743u;
    uint32_t reference = 19088743u;
    float pulse = 0.0f;
    OscillatorState s = at (0.0f, 0.01f);
    double sum = 0, sumSquares = 0, peak = 0;
    const int n = 100000;
    for (int i = 0; i < n; ++i)
    {
        const float v = vco1Wave (s, 3, 0.5f, rng, pulse);
        reference ^= reference << 13;
        reference ^= reference >> 17;
        reference ^= reference << 5;
        ASSERT_EQ (rng, reference);
        ASSERT_EQ (v, (float) (int32_t) reference * 3.958121e-10f);
        sum += v;
        sumSquares += (double) v * v;
        peak = std::max (peak, (double) std::fabs (v));
    }
    EXPECT_NEAR (sum / n, 0.0, 0.01);
    EXPECT_NEAR (std::sqrt (sumSquares / n), 0.85 / std::sqrt (3.0), 0.01); // uniform in [-0.85, 0.85)
    EXPECT_LE (peak, 0.85);

    // Other waveforms leave the noise generator alone.
    const uint32_t before = rng;
    vco1Wave (s, 1, 0.5f, rng, pulse);
    EXPECT_EQ (rng, before);
}
