#include "VoiceFilter.h"
#include "VoiceBlocksTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
constexpr float rate = 192000.0f;

VoiceFilter makeFilter (int revision, int mode)
{
    VoiceFilter f;
    f.revision = revision;
    f.mode = mode;
    return f;
}

// Gain of the filter for a sine of the given frequency, small enough that both revisions are linear.
double gainAt (int revision, int mode, double frequency, float cutoff, float peak)
{
    VoiceFilter f = makeFilter (revision, mode);
    const int n = 96000;
    const float amplitude = 0.01f;
    std::vector<float> y ((size_t) n);
    for (int i = 0; i < n; ++i)
        y[(size_t) i] = f.process (amplitude * (float) std::sin (2.0 * vbtest::pi * frequency * i / rate), cutoff, peak,
                                   rate);
    return vbtest::toneAmplitude (y, n / 2, n / 2, frequency, rate) / amplitude;
}

// Response of the bilinear one-pole of the given cutoff at the given frequency, |H|^2 form.
double onePoleRatio (double frequency, double cutoff)
{
    const double t = std::tan (vbtest::pi * frequency / rate) / std::tan (vbtest::pi * cutoff / rate);
    return t * t;
}

struct Revision
{
    int number;
    const char* name;
};
const Revision revisions[] = { { 1, "revision 1" }, { 2, "revision 2" } };
} // namespace

TEST (VoiceFilter, WithoutPeakLowPassIsTwoOnePolesAndHighPassIsOne)
{
    // Small signals, peak 0: the low-pass is two cascaded one-poles of the cutoff (-6 dB there,
    // 12 dB per octave above), the high-pass one one-pole high-pass (-3 dB, 6 dB per octave below).
    const float cutoff = 1000.0f;
    for (const auto& rev : revisions)
    {
        for (double f : { 125.0, 500.0, 1000.0, 2000.0, 8000.0 })
        {
            const double x = onePoleRatio (f, cutoff);
            const double lowPass = 1.0 / (1.0 + x);
            const double highPass = std::sqrt (x / (1.0 + x));
            EXPECT_NEAR (gainAt (rev.number, 0, f, cutoff, 0.0f), lowPass, 0.005 * lowPass + 1e-4)
                << rev.name << " LP at " << f;
            EXPECT_NEAR (gainAt (rev.number, 1, f, cutoff, 0.0f), highPass, 0.005 * highPass + 1e-4)
                << rev.name << " HP at " << f;
        }
    }
}

TEST (VoiceFilter, ConstantInputSettles)
{
    for (const auto& rev : revisions)
    {
        // The low-pass passes a small constant unchanged, the high-pass blocks it.
        VoiceFilter lp = makeFilter (rev.number, 0);
        VoiceFilter hp = makeFilter (rev.number, 1);
        const float c = rev.number == 1 ? 0.01f : 1.0f;
        float lpOut = 0.0f, hpOut = 0.0f;
        for (int i = 0; i < 50000; ++i)
        {
            lpOut = lp.process (c, 1000.0f, 0.0f, rate);
            hpOut = hp.process (c, 1000.0f, 0.0f, rate);
        }
        EXPECT_NEAR (lpOut, c, 0.001f * c) << rev.name;
        EXPECT_NEAR (hpOut, 0.0f, 1e-5f * c) << rev.name;
    }

    // Revision 1 saturates: a constant of 100 comes out far below 100. Revision 2 stays linear.
    VoiceFilter early = makeFilter (1, 0);
    VoiceFilter ota = makeFilter (2, 0);
    float earlyOut = 0.0f, otaOut = 0.0f;
    for (int i = 0; i < 50000; ++i)
    {
        earlyOut = early.process (100.0f, 1000.0f, 0.0f, rate);
        otaOut = ota.process (100.0f, 1000.0f, 0.0f, rate);
    }
    EXPECT_GT (earlyOut, 1.0f);
    EXPECT_LT (earlyOut, 5.0f);
    EXPECT_NEAR (otaOut, 100.0f, 0.01f);
}

TEST (VoiceFilter, PeakRaisesTheResponseAtTheCutoff)
{
    const float cutoff = 1000.0f;
    for (const auto& rev : revisions)
    {
        for (int mode : { 0, 1 })
        {
            const double flat = gainAt (rev.number, mode, cutoff, cutoff, 0.0f);
            double previous = flat;
            for (float peak : { 0.5f, 1.0f, 1.5f, 1.9f })
            {
                const double g = gainAt (rev.number, mode, cutoff, cutoff, peak);
                EXPECT_GT (g, previous * 1.1) << rev.name << " mode " << mode << " peak " << peak;
                previous = g;
            }
            // Close to the edge of oscillation the cutoff stands out by more than 20 dB.
            EXPECT_GT (previous, flat * 10.0) << rev.name << " mode " << mode;
            // Far from the cutoff the peak changes little.
            const double far = mode == 0 ? 8000.0 : 125.0;
            EXPECT_NEAR (gainAt (rev.number, mode, far, cutoff, 1.9f) / gainAt (rev.number, mode, far, cutoff, 0.0f),
                         1.0, 0.1);
        }
    }
}

TEST (VoiceFilter, FullPeakSelfOscillatesAtTheCutoff)
{
    for (const auto& rev : revisions)
    {
        for (int mode : { 0, 1 })
        {
            for (float cutoff : { 300.0f, 1000.0f, 5000.0f })
            {
                VoiceFilter f = makeFilter (rev.number, mode);
                const int n = 192000;
                std::vector<float> y ((size_t) n);
                for (int i = 0; i < n; ++i)
                    y[(size_t) i] = f.process (i == 0 ? 1.0f : 0.0f, cutoff, 2.3f, rate);

                // After one second without input it still rings, at a steady, bounded level.
                const int window = 19200;
                const double late = vbtest::rms (y, n - window, window);
                const double earlier = vbtest::rms (y, n - 3 * window, window);
                SCOPED_TRACE (std::string (rev.name) + " mode " + std::to_string (mode) + " cutoff "
                              + std::to_string (cutoff));
                EXPECT_GT (late, rev.number == 1 ? 0.3 : 0.05);
                EXPECT_NEAR (late / earlier, 1.0, 0.02);
                double peakValue = 0.0;
                for (int i = n / 2; i < n; ++i)
                    peakValue = std::max (peakValue, (double) std::fabs (y[(size_t) i]));
                EXPECT_LT (peakValue, 2.0);
                EXPECT_NEAR (vbtest::zeroCrossingFrequency (y, n - window, window, rate), cutoff, 0.02 * cutoff);
            }
        }
    }
}

TEST (VoiceFilter, CutoffIsLimitedToOneHertzAndPointFourFiveOfTheRate)
{
    // Cutoffs that the limits catch behave exactly like the limit itself. Revision 1 shifts the
    // cutoff by at most 11.25 % before the limits, so its references lie safely beyond them.
    struct Case
    {
        int revision;
        float given;
        float reference;
    };
    const Case cases[] = {
        { 2, 0.0f, 1.0f },           { 2, -500.0f, 1.0f },         { 2, 0.25f, 1.0f },
        { 2, 1.0e6f, 0.45f * rate }, { 2, 1.0e30f, 0.45f * rate }, { 1, 0.0f, 0.5f },
        { 1, -500.0f, 0.5f },        { 1, 1.0e6f, 2.0e5f },        { 1, 1.0e30f, 2.0e5f },
    };

    for (const auto& c : cases)
    {
        VoiceFilter a = makeFilter (c.revision, 0);
        VoiceFilter b = makeFilter (c.revision, 0);
        uint32_t noise = 12345;
        for (int i = 0; i < 2000; ++i)
        {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const float x = (float) (int32_t) noise * 4.656613e-10f;
            ASSERT_EQ (a.process (x, c.given, 1.0f, rate), b.process (x, c.reference, 1.0f, rate))
                << "revision " << c.revision << " cutoff " << c.given << " sample " << i;
        }
    }
}

TEST (VoiceFilter, NonFiniteInputClearsTheFilterWhichThenRecovers)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (const auto& rev : revisions)
    {
        for (int mode : { 0, 1 })
        {
            for (float b : bad)
            {
                VoiceFilter f = makeFilter (rev.number, mode);
                for (int i = 0; i < 1000; ++i)
                    f.process ((i % 100) < 50 ? 0.8f : -0.8f, 2000.0f, 1.5f, rate);

                SCOPED_TRACE (std::string (rev.name) + " mode " + std::to_string (mode) + " input "
                              + std::to_string (b));
                EXPECT_EQ (f.process (b, 2000.0f, 1.5f, rate), 0.0f);
                EXPECT_EQ (f.s1, 0.0f);
                EXPECT_EQ (f.s2, 0.0f);
                EXPECT_EQ (f.solution, 0.0f);

                // The following finite samples are filtered from cleared states, exactly as by a
                // new filter.
                VoiceFilter fresh = makeFilter (rev.number, mode);
                for (int i = 0; i < 500; ++i)
                {
                    const float x = (i % 100) < 50 ? 0.8f : -0.8f;
                    ASSERT_EQ (f.process (x, 2000.0f, 1.5f, rate), fresh.process (x, 2000.0f, 1.5f, rate))
                        << "sample " << i;
                }
            }
        }
    }
}

TEST (VoiceFilter, ExtremeInputsGiveFiniteOutput)
{
    // Loud and huge inputs at full peak: the output stays finite; revision 1 saturates, revision 2
    // stays proportional to its input.
    for (const auto& rev : revisions)
    {
        for (int mode : { 0, 1 })
        {
            for (float amplitude : { 10.0f, 1.0e6f, 1.0e30f })
            {
                VoiceFilter f = makeFilter (rev.number, mode);
                double peakValue = 0.0;
                for (int i = 0; i < 20000; ++i)
                {
                    const float x = (i % 400) < 200 ? amplitude : -amplitude;
                    const float y = f.process (x, 2000.0f, 2.3f, rate);
                    ASSERT_TRUE (std::isfinite (y))
                        << rev.name << " mode " << mode << " amplitude " << amplitude << " sample " << i;
                    peakValue = std::max (peakValue, (double) std::fabs (y));
                }
                if (amplitude == 10.0f)
                {
                    EXPECT_LT (peakValue, rev.number == 1 ? 2.0 : 3.0 * amplitude) << rev.name << " mode " << mode;
                }
            }
        }
    }
}

TEST (VoiceFilter, RevisionOneCutoffFollowsTheLastOutput)
{
    // The cutoff is lowered by 7.5 % per unit of the last output, which counts up to +-1.5; a
    // revision switch starts from the last output the other revision left.
    struct Case
    {
        float lastOut;
        float factor;
    };
    const Case cases[] = { { 1.5f, 1.0f - 1.5f * 0.075f },
                           { 4.0f, 1.0f - 1.5f * 0.075f },
                           { -1.0f, 1.0f + 0.075f },
                           { -9.0f, 1.0f + 1.5f * 0.075f },
                           { 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        VoiceFilter shifted = makeFilter (2, 0);
        for (int i = 0; i < 300; ++i)
            shifted.process (0.3f, 3000.0f, 1.0f, rate);
        VoiceFilter plain = shifted;

        shifted.lastOut = c.lastOut;
        shifted.revision = 1;
        plain.lastOut = 0.0f;
        plain.revision = 1;
        EXPECT_EQ (shifted.process (0.3f, 3000.0f, 1.0f, rate), plain.process (0.3f, 3000.0f * c.factor, 1.0f, rate))
            << "last output " << c.lastOut;
    }
}

TEST (VoiceFilter, NonlinearityIsTheSaturationTheFilterRuns)
{
    // h(v) = v + a tanh(b v): near 0 its slope is 1 + ab (58 and 4), far out it is v shifted by a.
    struct Case
    {
        int revision;
        double slope;
        float shift;
    };
    const Case cases[] = { { 1, 58.0, 0.1f }, { 2, 4.0, 0.42f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("revision " + std::to_string (c.revision));
        const VoiceFilter f = makeFilter (c.revision, 0);
        EXPECT_NEAR (f.nonlinearity (1.0e-6f) / 1.0e-6, c.slope, 1e-3 * c.slope);
        EXPECT_EQ (f.nonlinearity (0.0f), 0.0f);
        EXPECT_EQ (f.nonlinearity (-0.3f), -f.nonlinearity (0.3f));
        EXPECT_NEAR (f.nonlinearity (5.0f), 5.0f + c.shift, 1e-3f);
        EXPECT_NEAR (f.nonlinearity (-5.0f), -5.0f - c.shift, 1e-3f);

        // Each sample's output is made from the solution through it: revision 1 gives
        // 10.775863 h(y), revision 2 -y.
        for (int mode : { 0, 1 })
        {
            VoiceFilter g = makeFilter (c.revision, mode);
            for (int i = 0; i < 2000; ++i)
            {
                const float y = g.process ((i % 200) < 100 ? 0.6f : -0.6f, 1500.0f, 2.0f, rate);
                ASSERT_EQ (y, c.revision == 1 ? 10.775863f * g.nonlinearity (g.solution) : -g.solution)
                    << "mode " << mode << " sample " << i;
            }
        }
    }
}
