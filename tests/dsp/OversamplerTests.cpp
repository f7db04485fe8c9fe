// Half-band rate conversion: the filter design, each stage's response, and the round trip from the
// host rate to the voice rate and back.
#include "EffectsTestSupport.h"

#include "Oversampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>

using namespace fxtest;

namespace
{
// The dense dot product of n floats that the converters reproduce bit for bit. Sixteen independent partial sums become four vectors whose additions
// do not wait on each other; the rest runs four and then one at a time.
template <int fixedCount = 0>
inline float halfBandDot (const float* h, const float* c, int count) noexcept
{
    const int n = fixedCount > 0 ? fixedCount : count;

    float acc[16] = {};
    int k = 0;
    for (; k + 16 <= n; k += 16)
        for (int j = 0; j < 16; ++j)
            acc[j] += h[k + j] * c[k + j];
    for (; k + 4 <= n; k += 4)
        for (int j = 0; j < 4; ++j)
            acc[j] += h[k + j] * c[k + j];

    float tail = 0.0f;
    for (; k < n; ++k)
        tail += h[k] * c[k];

    for (int j = 0; j < 8; ++j)
        acc[j] += acc[j + 8];
    for (int j = 0; j < 4; ++j)
        acc[j] += acc[j + 4];
    return ((acc[0] + acc[2]) + (acc[1] + acc[3])) + tail;
}

// Gain of one stage's filter, run at the stage's own rate, for a sine at `cyclesPerSample` of that
// rate: the magnitude of its frequency response.
double stageGain (const HalfBandStage& stage, double cyclesPerSample)
{
    double re = 0.0, im = 0.0;
    for (int k = 0; k < stage.numTaps; ++k)
    {
        re += stage.coefficients[(size_t) k] * std::cos (2.0 * pi * cyclesPerSample * k);
        im -= stage.coefficients[(size_t) k] * std::sin (2.0 * pi * cyclesPerSample * k);
    }
    return std::hypot (re, im);
}

// Runs `in` through an interpolator and a decimator of the same factor in segments of 64 host
// samples, as the engine does, and returns the host-rate result.
std::vector<float> roundTrip (int factor, const std::vector<float>& in)
{
    Oversampler up, down;
    up.setUpsamplingFactor (factor);
    down.setFactor (factor);

    std::vector<float> high ((size_t) (64 * factor));
    std::vector<float> out (in.size(), 0.0f);
    for (size_t start = 0; start < in.size(); start += 64)
    {
        const int n = (int) std::min<size_t> (64, in.size() - start);
        up.upsample (in.data() + start, high.data(), n);
        down.downsample (high.data(), out.data() + start, n, 1.0f);
    }
    return out;
}

// The rate conversion written out over every tap of every stage, each stage's output the plain
// dot product over all its coefficients in halfBandDot's order: what the converters computed
// before they skipped the vanishing taps.
struct DenseReference
{
    struct Stage
    {
        std::vector<float> coefficients, history;
        int position = 0;

        void push (float x)
        {
            const int n = (int) coefficients.size();
            position = (position == 0 ? n : position) - 1;
            history[(size_t) position] = x;
            history[(size_t) (position + n)] = x;
        }
        float output() const
        {
            return halfBandDot (history.data() + position, coefficients.data(), (int) coefficients.size());
        }
    };
    std::vector<Stage> stages;

    explicit DenseReference (const Oversampler& designed)
    {
        for (int s = 0; s < designed.numStages; ++s)
        {
            Stage stage;
            stage.coefficients = designed.stages[s].coefficients;
            stage.history.assign (2 * stage.coefficients.size(), 0.0f);
            stages.push_back (stage);
        }
    }

    std::vector<float> upsample (const std::vector<float>& in)
    {
        std::vector<float> source = in;
        for (Stage& stage : stages)
        {
            std::vector<float> next;
            for (float x : source)
            {
                stage.push (2.0f * x);
                next.push_back (stage.output());
                stage.push (0.0f);
                next.push_back (stage.output());
            }
            source = next;
        }
        return source;
    }

    // Adds gain times the decimated signal to out.
    void downsample (const std::vector<float>& in, std::vector<float>& out, float gain)
    {
        std::vector<float> source = in;
        for (Stage& stage : stages)
        {
            std::vector<float> next;
            for (size_t j = 0; 2 * j < source.size(); ++j)
            {
                stage.push (source[2 * j]);
                next.push_back (stage.output());
                stage.push (source[2 * j + 1]);
            }
            source = next;
        }
        for (size_t j = 0; j < out.size(); ++j)
            out[j] += gain * source[j];
    }
};

uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// Finite samples of every kind: wide-ranging magnitudes of both signs, and runs of +0 and -0
// (long enough to fill a whole 95-tap window) between bursts, so that outputs of exactly 0 and
// products of -0 occur as well as ordinary sums.
std::vector<float> awkwardSignal (size_t length, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> mantissa (1.0f, 2.0f);
    std::uniform_int_distribution<int> exponent (-40, 20), choice (0, 9);
    std::vector<float> out (length);
    for (size_t i = 0; i < length; ++i)
    {
        const bool quiet = (i / 160) % 3 == 1;
        const int c = choice (rng);
        float x = std::ldexp (mantissa (rng), exponent (rng));
        if (c < 2)
            x = -x;
        if (quiet || c == 2)
            x = (c % 2 == 0) ? -0.0f : 0.0f;
        out[i] = x;
    }
    return out;
}
} // namespace

TEST (HalfBandDesign, BesselFunctionMatchesKnownValues)
{
    EXPECT_DOUBLE_EQ (besselI0 (0.0), 1.0);
    EXPECT_NEAR (besselI0 (1.0), 1.2660659, 1e-7);
    EXPECT_NEAR (besselI0 (7.0), 168.59391, 1e-5);
    EXPECT_NEAR (besselI0 (9.0), 1093.5884, 1e-4);
}

TEST (HalfBandDesign, CoefficientsOfBothStageKinds)
{
    struct Case
    {
        int taps;
        double beta;
        int expectedTaps;
        double neighbour, outermost, sum;
    };
    const Case cases[] = {
        { 95, 9.0, 95, 0.31770, -6.19e-6, 0.999999 },
        { 94, 9.0, 95, 0.31770, -6.19e-6, 0.999999 },
        { 31, 7.0, 31, 0.31376, -1.2587e-4, 1.000057 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.taps);
        HalfBandStage stage;
        designHalfBand (stage, c.taps, c.beta);
        ASSERT_EQ (stage.numTaps, c.expectedTaps);
        ASSERT_EQ ((int) stage.coefficients.size(), c.expectedTaps);
        EXPECT_EQ ((int) stage.evenTaps.size(), (c.expectedTaps + 1) / 2);

        const int half = c.expectedTaps / 2;
        EXPECT_EQ (stage.coefficients[(size_t) half], 0.5f);
        EXPECT_NEAR (stage.coefficients[(size_t) half - 1], c.neighbour, 5e-6);
        EXPECT_NEAR (stage.coefficients[(size_t) half + 1], c.neighbour, 5e-6);
        EXPECT_NEAR (stage.coefficients.front(), c.outermost, std::fabs (c.outermost) * 1e-3);
        EXPECT_NEAR (stage.coefficients.back(), c.outermost, std::fabs (c.outermost) * 1e-3);
        EXPECT_NEAR (std::accumulate (stage.coefficients.begin(), stage.coefficients.end(), 0.0), c.sum, 2e-6);

        // A half-band low-pass: every second coefficient away from the centre is exactly 0, so
        // the filter need not multiply it.
        for (int n = 2; n <= half; n += 2)
        {
            EXPECT_EQ (stage.coefficients[(size_t) (half + n)], 0.0f) << n;
            EXPECT_EQ (stage.coefficients[(size_t) (half - n)], 0.0f) << -n;
        }
    }
}

TEST (HalfBandDesign, StagesAreFlatInThePassBandAndRejectTheStopBand)
{
    // Frequencies as fractions of the stage's own rate. The 95-tap stage carries the audio band
    // between the host rate and twice it; the 31-tap stages see the audio band below 1/8 of their
    // rate and must reject everything that folds back onto it.
    struct Case
    {
        int taps;
        double beta;
        double passEdge, passToleranceDb, stopEdge, stopDb;
    };
    const Case cases[] = {
        { 95, 9.0, 0.20, 0.001, 0.30, -90.0 },
        { 31, 7.0, 0.125, 0.002, 0.375, -75.0 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.taps);
        HalfBandStage stage;
        designHalfBand (stage, c.taps, c.beta);

        for (double f = 0.005; f <= c.passEdge; f += 0.015)
            EXPECT_NEAR (decibels (stageGain (stage, f)), 0.0, c.passToleranceDb) << "pass band at " << f;

        // The cut-off lies at a quarter of the rate, where a half-band filter passes half the level.
        EXPECT_NEAR (stageGain (stage, 0.25), 0.5, 0.01);

        // (A sine at exactly half the rate samples to zeros, so the sweep stops just short of it.)
        for (double f = c.stopEdge; f < 0.495; f += 0.0125)
            EXPECT_LT (decibels (stageGain (stage, f)), c.stopDb) << "stop band at " << f;
    }
}

TEST (OversamplerChains, StageOrderForEachFactor)
{
    struct Case
    {
        int factor;
        std::vector<int> decimatorTaps, interpolatorTaps;
    };
    const Case cases[] = {
        { 1, {}, {} },
        { 2, { 95 }, { 95 } },
        { 4, { 31, 95 }, { 95, 31 } },
        { 8, { 31, 31, 95 }, { 95, 31, 31 } },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.factor);
        Oversampler down, up;
        down.setFactor (c.factor);
        up.setUpsamplingFactor (c.factor);

        ASSERT_EQ (down.numStages, (int) c.decimatorTaps.size());
        ASSERT_EQ (up.numStages, (int) c.interpolatorTaps.size());
        for (int i = 0; i < down.numStages; ++i)
            EXPECT_EQ (down.stages[i].numTaps, c.decimatorTaps[(size_t) i]);
        for (int i = 0; i < up.numStages; ++i)
            EXPECT_EQ (up.stages[i].numTaps, c.interpolatorTaps[(size_t) i]);
    }
}

// After reset a converter that has carried loud noise answers an impulse exactly as a fresh one,
// with its design and factor kept; without the reset the noise is still in its histories.
TEST (OversamplerChains, ResetForgetsTheInputsAndKeepsTheDesign)
{
    struct Case
    {
        int designed, selected;
        bool decimator;
    };
    const Case cases[] = { { 8, 8, true }, { 8, 8, false }, { 8, 4, true }, { 8, 4, false }, { 4, 4, true } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.designed) + "x as " + std::to_string (c.selected)
                      + (c.decimator ? "x down" : "x up"));
        const auto make = [&c]
        {
            Oversampler o;
            if (c.decimator)
                o.setFactor (c.designed);
            else
                o.setUpsamplingFactor (c.designed);
            o.selectFactor (c.selected);
            return o;
        };
        // 256 host samples in 64-sample calls; the high-rate side is `selected` times longer.
        const auto run = [&c] (Oversampler& o, bool noise)
        {
            const int n = 256, high = n * c.selected;
            XorShift32 rng (3u);
            std::vector<float> low ((size_t) n), fast ((size_t) high), out;
            std::vector<float>& in = c.decimator ? fast : low;
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = noise ? rng.nextSigned (4.656613e-10f) : (i == 0 ? 1.0f : 0.0f);
            for (int start = 0; start < n; start += 64)
            {
                if (c.decimator)
                    o.downsample (fast.data() + start * c.selected, low.data() + start, 64, 1.0f);
                else
                    o.upsample (low.data() + start, fast.data() + start * c.selected, 64);
            }
            return c.decimator ? std::vector<float> (low.begin(), low.end()) : fast;
        };

        Oversampler fresh = make();
        const std::vector<float> reference = run (fresh, false);

        Oversampler played = make();
        run (played, true);
        Oversampler notReset = played;
        played.reset();

        EXPECT_EQ (played.numStages, fresh.numStages);
        EXPECT_EQ (played.firstStage, fresh.firstStage);
        EXPECT_EQ (run (played, false), reference);
        EXPECT_NE (run (notReset, false), reference);
    }
}

class OversamplerRoundTrip : public FlushedTest
{};

TEST_F (OversamplerRoundTrip, SineReturnsAtSameFrequencyAndLevelDelayedByTheLatency)
{
    const double rate = 48000.0;
    // Latency of interpolator plus decimator in host samples: each linear-phase stage delays by
    // (taps - 1) / 2 samples of the rate it runs at.
    struct Case
    {
        int factor;
        double latency;
    };
    const Case cases[] = { { 1, 0.0 }, { 2, 47.0 }, { 4, 54.5 }, { 8, 58.25 } };

    for (const Case& c : cases)
    {
        for (double frequency : { 100.0, 1000.0, 10000.0, 18000.0 })
        {
            SCOPED_TRACE (testing::Message() << "factor " << c.factor << ", " << frequency << " Hz");
            const int length = 4800 + 17; // not a whole number of segments
            const std::vector<float> in = sine (length, frequency, rate, 0.5);
            const std::vector<float> out = roundTrip (c.factor, in);

            double worst = 0.0;
            for (int i = 400; i < length; ++i)
            {
                const double expected = 0.5 * std::sin (2.0 * pi * frequency * (i - c.latency) / rate);
                worst = std::max (worst, std::fabs (out[(size_t) i] - expected));
            }
            EXPECT_LT (worst, 3e-4);
        }
    }
}

TEST_F (OversamplerRoundTrip, ConstantInputSettlesAtOneOnEveryHighRateSample)
{
    for (int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        Oversampler up;
        up.setUpsamplingFactor (factor);
        const std::vector<float> ones (64, 1.0f);
        std::vector<float> high ((size_t) (64 * factor));
        for (int block = 0; block < 8; ++block)
            up.upsample (ones.data(), high.data(), 64);

        for (float x : high)
            EXPECT_NEAR (x, 1.0f, 2e-4f); // each 31-tap design sums to 1.000057
    }
}

TEST_F (OversamplerRoundTrip, DownsampleAddsGainTimesTheDecimatedSignal)
{
    for (int factor : { 1, 4, 8 })
    {
        SCOPED_TRACE (factor);
        Oversampler down;
        down.setFactor (factor);
        const std::vector<float> ones ((size_t) (64 * factor), 1.0f);
        std::vector<float> out (64);

        for (int block = 0; block < 8; ++block)
        {
            for (int i = 0; i < 64; ++i)
                out[(size_t) i] = 0.01f * (float) i;
            down.downsample (ones.data(), out.data(), 64, 0.3f);
        }
        for (int i = 0; i < 64; ++i)
            EXPECT_NEAR (out[(size_t) i], 0.01f * (float) i + 0.3f, 1e-4f);

        // A second call on the same output adds the contribution again.
        down.downsample (ones.data(), out.data(), 64, 0.3f);
        for (int i = 0; i < 64; ++i)
            EXPECT_NEAR (out[(size_t) i], 0.01f * (float) i + 0.6f, 2e-4f);
    }
}

TEST_F (OversamplerRoundTrip, InterpolatorSuppressesImages)
{
    // A 1 kHz tone brought from 48 kHz to 192 kHz: the zero-stuffing images at 47, 49 and 95 kHz
    // must be gone.
    const double rate = 48000.0;
    Oversampler up;
    up.setUpsamplingFactor (4);
    const std::vector<float> in = sine (4800, 1000.0, rate, 0.5);
    std::vector<float> high (in.size() * 4);
    for (size_t start = 0; start < in.size(); start += 64)
        up.upsample (in.data() + start, high.data() + 4 * start, 64);

    const int settle = 800, count = (int) high.size() - settle;
    EXPECT_NEAR (toneAmplitude (high, settle, count, 1000.0, 4 * rate), 0.5, 1e-4);
    for (double image : { 47000.0, 49000.0, 95000.0 })
        EXPECT_LT (decibels (toneAmplitude (high, settle, count, image, 4 * rate) / 0.5), -75.0) << image;
}

TEST_F (OversamplerRoundTrip, DecimatorSuppressesWhatWouldFoldIntoTheAudioBand)
{
    // At 192 kHz a 28 kHz tone would fold onto 20 kHz at the host rate (rejected by the 95-tap
    // stage) and an 80 kHz tone onto 16 kHz (rejected by the 31-tap stage).
    const double rate = 48000.0;
    struct Case
    {
        double tone, foldsTo;
    };
    for (const Case c : { Case { 28000.0, 20000.0 }, Case { 80000.0, 16000.0 } })
    {
        SCOPED_TRACE (c.tone);
        Oversampler down;
        down.setFactor (4);
        const std::vector<float> high = sine (4 * 4800, c.tone, 4 * rate, 0.5);
        std::vector<float> out (4800, 0.0f);
        for (size_t start = 0; start < out.size(); start += 64)
            down.downsample (high.data() + 4 * start, out.data() + start, 64, 1.0f);

        EXPECT_LT (decibels (toneAmplitude (out, 200, 4600, c.foldsTo, rate) / 0.5), -75.0);
        EXPECT_LT (rms (out, 200, 4600), 1e-4);
    }
}

TEST (OversamplerArithmetic, SkippingTheVanishingTapsKeepsEveryBit)
{
    // Both directions at every factor, fed in uneven segments, against the sum over all taps.
    for (int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        Oversampler up, down;
        up.setUpsamplingFactor (factor);
        down.setFactor (factor);
        DenseReference upReference (up), downReference (down);

        const std::vector<float> low = awkwardSignal (3000, 7u + (uint32_t) factor);
        const std::vector<float> high = awkwardSignal (low.size() * (size_t) factor, 11u + (uint32_t) factor);

        std::vector<float> upOut (high.size()), downOut (low.size(), 0.25f);
        for (size_t start = 0, step = 1; start < low.size(); start += step, step = step % 64 + 13)
        {
            const int n = (int) std::min (step, low.size() - start);
            up.upsample (low.data() + start, upOut.data() + start * (size_t) factor, n);
            down.downsample (high.data() + start * (size_t) factor, downOut.data() + start, n, 0.7f);
        }

        const std::vector<float> upExpected = upReference.upsample (low);
        std::vector<float> downExpected (low.size(), 0.25f);
        downReference.downsample (high, downExpected, 0.7f);

        int upZeros = 0, upMismatches = 0, downMismatches = 0;
        for (size_t i = 0; i < upOut.size(); ++i)
        {
            upZeros += upExpected[i] == 0.0f;
            if (bitsOf (upOut[i]) != bitsOf (upExpected[i]) && upMismatches++ < 5)
                ADD_FAILURE() << "interpolated sample " << i << ": " << upOut[i] << " instead of " << upExpected[i];
        }
        for (size_t i = 0; i < downOut.size(); ++i)
            if (bitsOf (downOut[i]) != bitsOf (downExpected[i]) && downMismatches++ < 5)
                ADD_FAILURE() << "decimated sample " << i << ": " << downOut[i] << " instead of " << downExpected[i];
        EXPECT_EQ (upMismatches, 0);
        EXPECT_EQ (downMismatches, 0);
        EXPECT_GT (upZeros, 100); // the quiet runs did reach the outputs
    }
}

TEST (OversamplerArithmetic, SilenceOfEitherSignGivesPositiveZero)
{
    // Every product is +0 or -0 here; the sums start at +0 and so never turn negative.
    for (int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        Oversampler up, down;
        up.setUpsamplingFactor (factor);
        down.setFactor (factor);
        const std::vector<float> low (200, -0.0f);
        const std::vector<float> high (200 * (size_t) factor, -0.0f);
        std::vector<float> upOut (high.size(), 1.0f), downOut (low.size(), -0.0f);
        for (int start = 0; start < 200; start += 50)
        {
            up.upsample (low.data() + start, upOut.data() + start * factor, 50);
            down.downsample (high.data() + start * factor, downOut.data() + start, 50, 1.0f);
        }
        for (float x : upOut)
            ASSERT_EQ (bitsOf (x), 0u);
        for (float x : downOut)
            ASSERT_EQ (bitsOf (x), 0u);
    }
}
