// Delay line reads and the tempo-synced ping-pong delay: echo times, alternation, glide and
// boundedness under high feedback.
#include "EffectsTestSupport.h"

#include "EngineSettings.h"
#include "PingPongDelay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace fxtest;

namespace
{
struct Settings
{
    float seconds = 0.375f;
    float feedback = 0.0f;
    float tone = 0.6f;
    float mix = 1.0f;
};

// Runs the delay over left and right in segments of 64 samples, as the engine does.
void run (PingPongDelay& delay, std::vector<float>& left, std::vector<float>& right, const Settings& s)
{
    for (size_t start = 0; start < left.size(); start += 64)
    {
        const int n = (int) std::min<size_t> (64, left.size() - start);
        delay.process (left.data() + start, right.data() + start, n, s.seconds, s.feedback, s.tone, s.mix);
    }
}

void runSilence (PingPongDelay& delay, int length, const Settings& s)
{
    std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    run (delay, left, right, s);
}

// Index of the first sample at or after `from` whose magnitude exceeds `threshold`, or -1.
int firstAbove (const std::vector<float>& x, int from, float threshold = 1e-9f)
{
    for (size_t i = (size_t) from; i < x.size(); ++i)
        if (std::fabs (x[i]) > threshold)
            return (int) i;
    return -1;
}

float peak (const std::vector<float>& x, int from, int count)
{
    float p = 0.0f;
    for (int i = from; i < from + count; ++i)
        p = std::max (p, std::fabs (x[(size_t) i]));
    return p;
}

// The interpolated read computed independently in double precision with exact wrapping.
double referenceRead (const DelayLine& line, double delay)
{
    const int size = line.size();
    const double pos = line.writePos - delay;
    const double wrapped = pos - std::floor (pos / size) * size;
    const int i = (int) std::floor (wrapped);
    const double frac = wrapped - i;
    const double a = line.buffer[(size_t) (i % size)];
    const double b = line.buffer[(size_t) ((i + 1) % size)];
    return a + (b - a) * frac;
}
} // namespace

TEST (DelayLineRead, InterpolatesBetweenTheTwoNeighbouringSamples)
{
    DelayLine line;
    line.prepare (16);
    for (int i = 0; i < 16; ++i)
        line.buffer[(size_t) i] = (float) (i * i);

    // writePos 0, delay 3.25: 0.75 of the way from buffer[size - 4] to buffer[size - 3].
    EXPECT_FLOAT_EQ (line.readInterpolated (3.25f), 144.0f + 0.75f * (169.0f - 144.0f));

    // Whole delays read exactly the sample written that many samples ago.
    line.writePos = 5;
    for (int d = 1; d <= 16; ++d)
    {
        EXPECT_EQ (line.readInterpolated ((float) d), line.read (d)) << d;
        EXPECT_EQ (line.read (d), line.buffer[(size_t) ((5 - d + 16) % 16)]) << d;
    }
}

TEST (DelayLineRead, NeverLeavesTheBufferWhenTheFractionIsTiny)
{
    // A delay just above a whole number of samples: formed as writePos - delay + size in single
    // precision, the position would round up to exactly size and index past the end.
    struct Case
    {
        int size;
        int writePos;
    };
    const Case cases[] = { { 1000, 5 }, { 180814, 3 }, { 196804, 131071 }, { 1388, 700 } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "size " << c.size << ", writePos " << c.writePos);
        DelayLine line;
        line.prepare (c.size);
        for (int i = 0; i < c.size; ++i)
            line.buffer[(size_t) i] = 1.0f + (float) (i % 97);
        line.writePos = c.writePos;

        const float delay = std::nextafter ((float) c.writePos, 1e9f);
        // Each case indexes one past the end in that form.
        EXPECT_NEAR (line.readInterpolated (delay), referenceRead (line, delay), 1e-4);
    }
}

TEST (DelayLineRead, MatchesAnExactReferenceOverManyPositionsAndDelays)
{
    DelayLine line;
    line.prepare (1103);
    uint32_t seed = 12345u;
    auto next = [&seed]
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (float& x : line.buffer)
        x = (float) (int32_t) next() * 4.656613e-10f;

    for (int trial = 0; trial < 20000; ++trial)
    {
        line.writePos = (int) (next() % 1103u);
        // Whole, tiny-fraction, near-whole and arbitrary delays across the whole capacity.
        const float whole = (float) (next() % 1103u);
        const float fractions[] = { 0.0f, 1e-7f, 0.5f, 0.9999999f, (float) (next() % 1000u) * 0.001f };
        for (float f : fractions)
        {
            const float delay = std::min (whole + f, 1103.0f);
            ASSERT_NEAR (line.readInterpolated (delay), referenceRead (line, delay), 1e-5)
                << "writePos " << line.writePos << ", delay " << delay;
        }
    }
}

TEST (PingPongDelaySetup, LineSizesCoefficientsAndStartingDelay)
{
    struct Case
    {
        float rate;
        int lineSize;
    };
    for (const Case c : { Case { 48000.0f, 196804 }, Case { 44100.0f, 180814 } })
    {
        PingPongDelay delay;
        delay.prepare (c.rate);
        EXPECT_EQ (delay.lineA.size(), c.lineSize);
        EXPECT_EQ (delay.lineB.size(), c.lineSize);
        EXPECT_DOUBLE_EQ (delay.currentDelay, 0.375 * c.rate);
    }

    PingPongDelay delay;
    delay.prepare (48000.0f);
    float left = 0.0f, right = 0.0f;
    delay.process (&left, &right, 1, 0.375f, 0.3f, 0.0f, 0.25f);
    EXPECT_NEAR (delay.toneA.coefficient, 0.08966f, 1e-5f);
    EXPECT_NEAR (delay.highpassA.coefficient, 0.0058561f, 1e-7f);
    delay.process (&left, &right, 1, 0.375f, 0.3f, 1.0f, 0.25f);
    EXPECT_NEAR (delay.toneB.coefficient, 0.61658f, 1e-5f);
    EXPECT_NEAR (delay.highpassB.coefficient, 0.0058561f, 1e-7f);
}

class PingPongDelaySignal : public FlushedTest
{};

TEST_F (PingPongDelaySignal, EchoLandsOnTheTempoForEveryTimeChoice)
{
    // At 120 beats per minute and 48 kHz each beat fraction is a whole number of samples.
    const int expectedSamples[12] = { 3000, 4000, 6000, 9000, 8000, 12000, 18000, 16000, 24000, 36000, 48000, 96000 };

    for (int choice = 0; choice < 12; ++choice)
    {
        SCOPED_TRACE (testing::Message() << "dly_time choice " << choice);
        PingPongDelay delay;
        delay.prepare (48000.0f);
        Settings s;
        s.seconds = 60.0f / 120.0f * delayBeats[choice];

        // Let the glide from the starting length settle completely, then click the left input.
        runSilence (delay, 3 * 48000, s);
        const int T = expectedSamples[choice];
        std::vector<float> left ((size_t) (T + 200), 0.0f), right (left.size(), 0.0f);
        left[0] = 1.0f;
        run (delay, left, right, s);

        EXPECT_EQ (firstAbove (left, 1), T);
        EXPECT_GT (peak (left, T, 100), 0.1f);
        EXPECT_EQ (firstAbove (right, 0), -1); // without feedback nothing reaches the right line
    }
}

TEST_F (PingPongDelaySignal, EchoesAlternateLeftRightLeft)
{
    PingPongDelay delay;
    delay.prepare (48000.0f);
    Settings s;
    s.feedback = 0.5f;
    const int T = 18000; // the starting length: three quarters of a beat at 120 beats per minute

    std::vector<float> left ((size_t) (3 * T + 2000), 0.0f), right (left.size(), 0.0f);
    left[0] = 1.0f;
    run (delay, left, right, s);

    EXPECT_EQ (firstAbove (left, 1), T);
    EXPECT_EQ (firstAbove (right, 0), 2 * T);
    EXPECT_LT (peak (left, 2 * T - 100, 2000), 1e-6f); // the left line is quiet at 2T
    EXPECT_EQ (firstAbove (left, T + 2000, 1e-4f), 3 * T);

    const float first = peak (left, T, 2000);
    const float second = peak (right, 2 * T, 2000);
    const float third = peak (left, 3 * T, 2000);
    // Each pass scales by the feedback and is filtered once more.
    EXPECT_GT (second, 0.3f * first);
    EXPECT_LT (second, 0.5f * first);
    EXPECT_GT (third, 0.3f * second);
    EXPECT_LT (third, 0.5f * second);
}

TEST_F (PingPongDelaySignal, TimeChangeGlidesWithAn80msTimeConstantAndArrives)
{
    const float rate = 48000.0f;
    PingPongDelay delay;
    delay.prepare (rate);
    Settings s;
    s.seconds = 0.125f;
    runSilence (delay, 3 * 48000, s);
    ASSERT_NEAR (delay.currentDelay, 6000.0, 1e-6);

    // To "1 bar": 2 seconds.
    s.seconds = 2.0f;
    for (int tau = 1; tau <= 3; ++tau)
    {
        runSilence (delay, 3840, s);
        EXPECT_NEAR (delay.currentDelay, 96000.0 - 90000.0 * std::exp (-(double) tau), 2.0) << tau;
    }

    // The glide reaches the tempo's length, not a few samples short of it.
    runSilence (delay, 2 * 48000, s);
    EXPECT_NEAR (delay.currentDelay, 96000.0, 1e-3);

    // Out-of-range times are held between 4 samples and 4 seconds.
    for (const auto& [seconds, target] : { std::pair { 0.0f, 4.0 }, std::pair { 10.0f, 192000.0 } })
    {
        s.seconds = seconds;
        runSilence (delay, 5 * 48000, s);
        EXPECT_NEAR (delay.currentDelay, target, 1e-3) << seconds;
    }
}

TEST_F (PingPongDelaySignal, FullFeedbackWithLoudInputStaysBounded)
{
    PingPongDelay delay;
    delay.prepare (48000.0f);
    Settings s;
    s.feedback = 0.95f;
    s.tone = 1.0f;
    s.seconds = 0.05f;

    const int loud = 3 * 48000, tail = 6 * 48000;
    std::vector<float> left ((size_t) (loud + tail), 0.0f), right (left.size(), 0.0f);
    uint32_t seed = 777u;
    for (int i = 0; i < loud; ++i)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        left[(size_t) i] = (float) (int32_t) seed * 4.656613e-10f * 8.0f;
        right[(size_t) i] = i % 200 < 100 ? 8.0f : -8.0f;
    }
    const std::vector<float> dryLeft = left, dryRight = right;
    run (delay, left, right, s);

    float worst = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
        worst = std::max ({ worst, std::fabs (left[i] - dryLeft[i]), std::fabs (right[i] - dryRight[i]) });
    }
    // Every line sample passes the saturation, which stays within 1.25.
    EXPECT_LE (worst, 1.25f);
    EXPECT_GT (worst, 0.5f);

    // Once the input stops the echoes die away instead of running on.
    EXPECT_LT (rms (left, loud + tail - 48000, 48000), 0.5 * rms (left, loud, 48000));
}
