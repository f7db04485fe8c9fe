/*
 * Runs the external signal processor's rate setup and its pitch follower. prepare derives the F-V
 * smoother, the decimation and the envelope coefficients from the voice rate. process feeds
 * decimated band-pass averages to endFrame, which stores them in the ring and, every hopSize
 * frames while the envelope exceeds 0.01, calls detectPitch. detectPitch lays the ring out oldest
 * first, computes a cumulative-mean-normalised difference per lag and refines the first qualifying
 * dip with a parabola.
 */
#include "ExternalSignalProcessor.h"

#include <algorithm>
#include <iterator>

void ExternalSignalProcessor::prepare (float voiceRate) noexcept
{
    const float r = voiceRate;
    const float limit = 0.45f * r;
    const float t = padeTan ((limit < 25.0f ? limit : 25.0f) * kPi * (1.0f / r));
    fvCoefficient = t / (t + 1.0f);

    // 8.333333e-5 is 1/12000, so 48 kHz gives a decimation of 4 and 44.1 kHz rounds 3.675 to 4;
    // below 18 kHz it stays 1.
    const long d = lroundf (r * 8.333333e-5f);
    decimation = d > 1 ? static_cast<int> (d) : 1;

    // The time constants are 1/1000 s and 1/20 s, which give a 1 ms attack and a 50 ms release.
    attackCoefficient = 1.0f - expf ((1.0f / r) * -999.99994f);
    releaseCoefficient = 1.0f - expf ((1.0f / r) * -20.0f);
}

bool ExternalSignalProcessor::hasFiniteState() const noexcept
{
    // A sum that is not finite has a term that is not (or soon will be).
    const float sum = hp1State + hp2State + lp1State + lp2State + envelopeState + decimationSum + detectedHz + fvState
                      + ampOut + bpfOut + envOut + fvOut + inputPeak;
    return std::isfinite (sum);
}

void ExternalSignalProcessor::reset() noexcept
{
    hp1State = hp2State = lp1State = lp2State = 0.0f;
    envelopeState = decimationSum = detectedHz = fvState = 0.0f;
    std::fill (std::begin (ring), std::end (ring), 0.0f);
    ringWrite = decimationCount = hopCount = 0;
    triggerOn = 0;
    ampOut = bpfOut = envOut = fvOut = inputPeak = 0.0f;
    trigOut = 1.0f;
}

float ExternalSignalProcessor::endFrame (float sum, float envelope, float detected, float rate) noexcept
{
    ring[ringWrite] = sum / static_cast<float> (decimation);
    // The mask wraps the index because ringSize is a power of two.
    ringWrite = (ringWrite + 1) & (ringSize - 1);
    if (++hopCount >= hopSize)
    {
        hopCount = 0;
        if (envelope > 0.01f)
        {
            // detectedHz takes the caller's value first, so an early return from detectPitch
            // leaves it unchanged.
            detectedHz = detected;
            detectPitch (rate / static_cast<float> (decimation));
            return detectedHz;
        }
    }
    return detected;
}

namespace
{
// Sum of squared differences of two runs of `windowSize` samples, in four lanes that the compiler
// keeps in one vector register.
inline float squaredDifference (const float* a, const float* b) noexcept
{
    float lane0 = 0.0f, lane1 = 0.0f, lane2 = 0.0f, lane3 = 0.0f;
    for (int j = 0; j < ExternalSignalProcessor::windowSize; j += 4)
    {
        const float d0 = a[j] - b[j];
        const float d1 = a[j + 1] - b[j + 1];
        const float d2 = a[j + 2] - b[j + 2];
        const float d3 = a[j + 3] - b[j + 3];
        lane0 += d0 * d0;
        lane1 += d1 * d1;
        lane2 += d2 * d2;
        lane3 += d3 * d3;
    }
    return (lane0 + lane1) + (lane2 + lane3);
}
} // namespace

void ExternalSignalProcessor::detectPitch (float sampleRate) noexcept
{
    const float sr = sampleRate;

    for (int k = 0; k < ringSize; ++k)
        unwrapped[k] = ring[(ringWrite + k) & (ringSize - 1)];

    cmnd[0] = 1.0f;
    // At a decimated 12 kHz, base is 10 and maxLag is min(300, 511) = 300.
    const int lowest = static_cast<int> (sr * 0.00083333335f); // shortest period, 1.2 ms
    const int base = lowest > 2 ? lowest : 2;
    const int longest = static_cast<int> (sr * 0.025f); // longest period, 25 ms
    const int maxLag = longest < windowSize - 1 ? longest : windowSize - 1;
    if (maxLag < 1)
        return;

    // The newest windowSize + maxLag samples take part.
    const float* window = unwrapped + (windowSize - maxLag);
    float running = 0.0f;
    int chosen = -1;

    for (int t = 1; t <= maxLag; ++t)
    {
        const float d = squaredDifference (window, window + t);
        running += d;
        // Each lag's difference is divided by the mean of the differences up to it; while that sum
        // is zero the value is 1.
        cmnd[t] = running > 0.0f ? static_cast<float> (t) * d / running : 1.0f;

        // The first dip below 0.15 that is a local minimum.
        if (chosen < 0 && t >= base + 2 && cmnd[t - 1] < 0.15f && cmnd[t - 1] <= cmnd[t])
            chosen = t - 1;
    }

    if (chosen < 0)
        return;

    const float p = cmnd[chosen - 1];
    const float q = cmnd[chosen];
    const float s = cmnd[chosen + 1];
    const float den = (p - (q + q)) + s;
    // A parabola through the three neighbours places the minimum between lags; a flat curve gives
    // no offset. For example, chosen 27 at 12 kHz with zero offset gives 444.4 Hz.
    float offset = std::fabs (den) > 1e-9f ? (p - s) * 0.5f / den : 0.0f;
    offset = clampf (offset, -0.5f, 0.5f);
    detectedHz = sr / (static_cast<float> (chosen) + offset);
}
