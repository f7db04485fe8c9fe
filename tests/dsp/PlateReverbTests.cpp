// Plate reverb: scaled lengths, the path of an impulse through the tank, decay time against size
// and sample rate, damping and the decorrelated stereo taps.
#include "EffectsTestSupport.h"

#include "DspCommon.h"
#include "PlateReverb.h"

#include <algorithm>
#include <cmath>

using namespace fxtest;

namespace
{
struct Stereo
{
    std::vector<float> left, right;
};

// The wet response to a unit impulse on both inputs, the dry impulse removed.
Stereo impulseResponse (float rate, double seconds, float size, float damping, float mix = 1.0f)
{
    PlateReverb reverb;
    reverb.prepare (rate);
    const int length = (int) (seconds * rate);
    Stereo out { std::vector<float> ((size_t) length, 0.0f), std::vector<float> ((size_t) length, 0.0f) };
    out.left[0] = out.right[0] = 1.0f;
    for (int start = 0; start < length; start += 64)
        reverb.process (out.left.data() + start, out.right.data() + start, std::min (64, length - start), size, damping,
                        mix);
    out.left[0] -= 1.0f;
    out.right[0] -= 1.0f;
    return out;
}

// Decay time to -60 dB from a straight-line fit of the energy, in 50 ms windows, between t0 and t1.
double decayTime (const Stereo& x, float rate, double t0, double t1)
{
    const int window = (int) (0.05 * rate);
    std::vector<double> t, level;
    for (int s = (int) (t0 * rate); s + window <= (int) (t1 * rate); s += window)
    {
        double energy = 0.0;
        for (int i = s; i < s + window; ++i)
            energy += (double) x.left[(size_t) i] * x.left[(size_t) i]
                      + (double) x.right[(size_t) i] * x.right[(size_t) i];
        t.push_back ((s + window * 0.5) / rate);
        level.push_back (10.0 * std::log10 (energy / window + 1e-30));
    }

    double meanT = 0.0, meanL = 0.0;
    for (size_t i = 0; i < t.size(); ++i)
    {
        meanT += t[i];
        meanL += level[i];
    }
    meanT /= (double) t.size();
    meanL /= (double) t.size();
    double num = 0.0, den = 0.0;
    for (size_t i = 0; i < t.size(); ++i)
    {
        num += (t[i] - meanT) * (level[i] - meanL);
        den += (t[i] - meanT) * (t[i] - meanT);
    }
    return -60.0 / (num / den);
}

int firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (int) i;
    return -1;
}
} // namespace

TEST (PlateReverbSetup, LengthsAndTapsScaleWithTheRate)
{
    struct Case
    {
        float rate;
        int diffusers[4];
        int tank[8];
        float excursion;
        int tapsLeft[7], tapsRight[7];
    };
    const Case cases[] = {
        { 48000.0f,
          { 229, 173, 611, 447 },
          { 1084, 7182, 2903, 6000, 1464, 6801, 4284, 5101 },
          26.0f,
          { 429, 4797, 3085, 3219, 3210, 302, 1719 },
          { 569, 5850, 1981, 4311, 3405, 540, 195 } },
        { 29761.0f,
          { 142, 107, 379, 277 },
          { 672, 4453, 1800, 3720, 908, 4217, 2656, 3163 },
          16.0f,
          { 266, 2974, 1913, 1996, 1990, 187, 1066 },
          { 353, 3627, 1228, 2673, 2111, 335, 121 } },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.rate);
        PlateReverb reverb;
        reverb.prepare (c.rate);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (reverb.diffuserLengths[k], c.diffusers[k]) << k;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (reverb.tankLengths[k], c.tank[k]) << k;
        for (int k = 0; k < 7; ++k)
        {
            EXPECT_EQ (reverb.tapsLeft[k], c.tapsLeft[k]) << k;
            EXPECT_EQ (reverb.tapsRight[k], c.tapsRight[k]) << k;
        }
        EXPECT_EQ (reverb.excursion, c.excursion);
    }

    PlateReverb reverb;
    reverb.prepare (44100.0f);
    const int diffusers[4] = { 210, 159, 562, 410 };
    const int tank[8] = { 996, 6598, 2667, 5512, 1345, 6249, 3936, 4687 };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (reverb.diffuserLengths[k], diffusers[k]);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (reverb.tankLengths[k], tank[k]);
    EXPECT_EQ (reverb.excursion, 24.0f);

    reverb.prepare (48000.0f);
    EXPECT_EQ (reverb.apLeft.size(), 3232);
    EXPECT_EQ (reverb.predelay.size(), 4804);
    EXPECT_EQ (reverb.modLeft.size(), 1084 + 52 + 8);
}

class PlateReverbSignal : public FlushedTest
{};

TEST_F (PlateReverbSignal, ImpulseReachesTheOutputsOnlyThroughTheTankTaps)
{
    // At 48 kHz the predelay is read 576 samples behind after its write (575 samples of delay);
    // the diffusers and the first all-pass pass part of their input at once; the first taps
    // (429 on the left, 569 on the right) then read 428 and 568 samples back.
    // At 44.1 kHz: predelay 529, first taps 394 and 523.
    struct Case
    {
        float rate;
        int firstLeft, firstRight;
    };
    for (const Case c : { Case { 48000.0f, 575 + 428, 575 + 568 }, Case { 44100.0f, 528 + 393, 528 + 522 } })
    {
        const Stereo early = impulseResponse (c.rate, 0.1, 0.6f, 0.4f);
        EXPECT_EQ (firstNonZero (early.left), c.firstLeft) << c.rate;
        EXPECT_EQ (firstNonZero (early.right), c.firstRight) << c.rate;
    }

    const Stereo out = impulseResponse (48000.0f, 0.5, 0.6f, 0.4f);

    // From the first reflection on, the two sides differ and are nearly uncorrelated.
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = 4800; i < out.left.size(); ++i)
    {
        lr += (double) out.left[i] * out.right[i];
        ll += (double) out.left[i] * out.left[i];
        rr += (double) out.right[i] * out.right[i];
    }
    EXPECT_GT (ll, 0.0);
    EXPECT_LT (std::fabs (lr / std::sqrt (ll * rr)), 0.2);
    EXPECT_NEAR (ll / rr, 1.0, 0.5); // both sides carry a comparable share
}

TEST_F (PlateReverbSignal, DecayGrowsWithSize)
{
    const float rate = 48000.0f;
    double previous = 0.0;
    for (float size : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        SCOPED_TRACE (size);
        const double t60 = decayTime (impulseResponse (rate, 3.0, size, 0.4f), rate, 0.3, 3.0);
        EXPECT_GT (t60, previous * 1.25);
        previous = t60;
    }
    // The shortest plate still rings for about one and a half seconds, the largest for many.
    EXPECT_GT (previous, 10.0);
    EXPECT_NEAR (decayTime (impulseResponse (rate, 3.0, 0.0f, 0.4f), rate, 0.3, 3.0), 1.6, 0.3);

    // Sizes beyond the range act as its ends.
    const Stereo big = impulseResponse (rate, 0.5, 1.0f, 0.4f), bigger = impulseResponse (rate, 0.5, 1.7f, 0.4f);
    EXPECT_EQ (big.left, bigger.left);
    EXPECT_EQ (big.right, bigger.right);
}

TEST_F (PlateReverbSignal, DampingDarkensTheTail)
{
    const float rate = 48000.0f;
    auto brightness = [rate] (float damping)
    {
        Stereo out = impulseResponse (rate, 1.5, 0.6f, damping);
        const std::vector<float> full = out.left;
        OnePole pole;
        const float g = onePoleCoefficient (3000.0f, rate);
        for (float& x : out.left)
            x -= pole.process (x, g);
        return rms (out.left, 24000, 48000) / rms (full, 24000, 48000);
    };

    const double open = brightness (0.0f), half = brightness (0.5f), dark = brightness (1.0f);
    EXPECT_LT (half, 0.9 * open);
    EXPECT_LT (dark, 0.7 * half);
}

TEST_F (PlateReverbSignal, DecayTimeInSecondsIsTheSameAtEverySampleRate)
{
    const double reference = decayTime (impulseResponse (48000.0f, 3.0, 0.6f, 0.4f), 48000.0f, 0.3, 3.0);
    for (float rate : { 44100.0f, 88200.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        EXPECT_NEAR (decayTime (impulseResponse (rate, 3.0, 0.6f, 0.4f), rate, 0.3, 3.0), reference, 0.03 * reference);
    }
}

TEST_F (PlateReverbSignal, MixZeroLeavesTheSignalWhileTheTankRuns)
{
    const float rate = 48000.0f;
    PlateReverb reverb;
    reverb.prepare (rate);
    std::vector<float> left (4800), right (4800);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = std::sin (0.01f * (float) i);
        right[i] = 0.5f * std::cos (0.013f * (float) i);
    }
    const std::vector<float> dryLeft = left, dryRight = right;
    for (size_t start = 0; start < left.size(); start += 64)
        reverb.process (left.data() + start, right.data() + start, 64, 0.6f, 0.4f, 0.0f);
    EXPECT_EQ (left, dryLeft);
    EXPECT_EQ (right, dryRight);

    // The tank was fed all along: with the mix up, silence brings out its tail.
    std::vector<float> tailLeft (4800, 0.0f), tailRight (4800, 0.0f);
    for (size_t start = 0; start < tailLeft.size(); start += 64)
        reverb.process (tailLeft.data() + start, tailRight.data() + start, 64, 0.6f, 0.4f, 1.0f);
    EXPECT_GT (rms (tailLeft, 0, 4800), 0.01);

    // The wet level scales with the mix.
    const Stereo full = impulseResponse (rate, 0.3, 0.6f, 0.4f, 1.0f),
                 half = impulseResponse (rate, 0.3, 0.6f, 0.4f, 0.5f);
    EXPECT_NEAR (rms (half.left, 0, (int) half.left.size()), 0.5 * rms (full.left, 0, (int) full.left.size()), 1e-6);
}
