/*
 * Adds a cross-feeding stereo echo to a buffer in place. prepare sizes both lines and sets the
 * glide factor that process uses. Each sample, process reads both lines at a smoothed delay. It
 * writes the mono input plus line B's echo into line A and line A's echo into line B, each
 * filtered and saturated.
 */
#include "PingPongDelay.h"

#include <cmath>

void PingPongDelay::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;

    // 4.1 seconds plus 4 samples: room for the longest delay of 4 seconds.
    const int size = (int) std::floor (sampleRate * 4.1f) + 4;
    lineA.prepare (size);
    lineB.prepare (size);

    currentDelay = startingDelaySeconds * (double) sampleRate;
    const double timeConstant = 0.08 * (double) sampleRate;
    // The per-sample factor is exp(-1/timeConstant). At 48000 Hz the constant is 3840 samples,
    // giving about 0.99974; the floor of 1 keeps it at least exp(-1) at tiny rates.
    smoothing = std::exp (-1.0 / (timeConstant > 1.0 ? timeConstant : 1.0));
}

void PingPongDelay::reset() noexcept
{
    lineA.reset();
    lineB.reset();
    for (OnePoleStage* stage : { &toneA, &toneB, &highpassA, &highpassB })
        stage->reset();
    currentDelay = startingDelaySeconds * (double) sampleRate;
}

namespace
{
inline float saturate (float x) noexcept { return padeTanh (clampf (0.8f * x, -4.97f, 4.97f)) * 1.25f; }
} // namespace

void PingPongDelay::process (float* left, float* right, int n, float seconds, float feedback, float tone,
                             float mix) noexcept
{
    const float toneFrequency = 1500.0f + 14000.0f * tone * tone;
    toneA.coefficient = toneB.coefficient = onePoleCoefficient (toneFrequency > 1.0f ? toneFrequency : 1.0f,
                                                                sampleRate);
    highpassA.coefficient = highpassB.coefficient = onePoleCoefficient (90.0f, sampleRate);

    // The target is kept between 4 samples and 4 seconds. For example, 0.375 s at 48000 Hz gives
    // 18000 samples.
    const double target = (double) clampf (seconds * sampleRate, 4.0f, 4.0f * sampleRate);
    const double glide = smoothing;
    double delay = currentDelay;

    for (int i = 0; i < n; ++i)
    {
        delay = target + (delay - target) * glide;
        const float readDelay = (float) delay;

        const float a = lineA.readInterpolated (readDelay);
        const float b = lineB.readInterpolated (readDelay);

        const float xA = (left[i] + right[i]) * 0.5f + b * feedback;
        const float xB = a * feedback;

        const float yA = toneA.process (xA);
        const float yB = toneB.process (xB);
        // Subtracting the 90 Hz low-pass output leaves the high-passed part.
        const float wA = saturate (yA - highpassA.process (yA));
        const float wB = saturate (yB - highpassB.process (yB));

        lineA.write (wA);
        lineB.write (wB);

        left[i] += a * mix;
        right[i] += b * mix;
    }

    // Stored so the glide carries on across blocks.
    currentDelay = delay;
}
