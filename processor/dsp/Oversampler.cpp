/*
 * Designs Kaiser-windowed half-band stages and runs blocks through a chain of them, up or down by
 * powers of two. setFactor or setUpsamplingFactor must come first, since they design the stages
 * and allocate the scratch; selectFactor and reset only pick and clear stages. Each stage doubles
 * or halves the count, and only the last one writes to the caller's buffer.
 */
#include "Oversampler.h"

#include <algorithm>
#include <cmath>

double besselI0 (double x)
{
    const double halfX = x * 0.5;
    double term = 1.0;
    double sum = 1.0;

    // Each term is the previous one times (x / 2k)^2, giving ((x/2)^k / k!)^2, summed up to k =
    // 39.
    for (int k = 1; k < 40; ++k)
    {
        const double r = halfX / (double) k;
        term *= r * r;
        sum += term;
    }

    return sum;
}

void designHalfBand (HalfBandStage& stage, int taps, double beta)
{
    // Setting the two low bits gives a count of 4m + 3: 95 and 31 stay as they are, and 32 becomes
    // 35.
    taps |= 3;
    stage.numTaps = taps;
    stage.coefficients.assign ((size_t) taps, 0.0f);

    const int half = taps / 2;
    const double i0Beta = besselI0 (beta);
    const double pi = 3.14159265358979323846;

    for (int n = -half; n <= half; ++n)
    {
        // sin (pi n / 2) is exactly 0 at even n; computed in floating point it would leave taps
        // of about 1e-17 that the filter would have to multiply.
        const double ideal = n == 0 ? 0.5 : (n % 2 == 0 ? 0.0 : std::sin (pi * n * 0.5) / (pi * n));
        const double r = half > 0 ? (double) n / (double) half : 0.0;
        const double window = besselI0 (beta * std::sqrt (std::max (1.0 - r * r, 0.0))) / i0Beta;
        stage.coefficients[(size_t) (n + half)] = (float) (ideal * window);
    }

    stage.evenTaps.clear();
    // With 4m + 3 taps half is odd, so the even indices hold the odd n, which are the nonzero sinc
    // taps; 95 taps keep 48 of them.
    for (int k = 0; k < taps; k += 2)
        stage.evenTaps.push_back (stage.coefficients[(size_t) k]);

    // An output reads the newest even input and the (taps - 1) / 2 before it, and the odd input
    // taps / 4 + 1 back.
    stage.even.prepare (taps / 2);
    // For 95 taps this is 47 even inputs and 24 odd inputs.
    stage.odd.prepare (taps / 4 + 1);
}

void Oversampler::setFactor (int factor)
{
    numStages = designedStages = stageCountForFactor (factor);
    firstStage = 0;
    decimating = true;

    for (int i = 0; i < numStages; ++i)
    {
        if (i == numStages - 1)
            designHalfBand (stages[i], 95, 9.0);
        else
            designHalfBand (stages[i], 31, 7.0);
    }

    // The halves hold 32768 samples each. With three stages the first one writes 4n samples into a
    // half, so n may be at most 8192.
    scratch.assign (65536, 0.0f);
}

void Oversampler::setUpsamplingFactor (int factor)
{
    numStages = designedStages = stageCountForFactor (factor);
    firstStage = 0;
    decimating = false;

    for (int i = 0; i < numStages; ++i)
    {
        if (i == 0)
            designHalfBand (stages[i], 95, 9.0);
        else
            designHalfBand (stages[i], 31, 7.0);
    }

    // The halves hold 65536 samples each. With three stages the second one writes 4n samples into
    // a half, so n may be at most 16384.
    scratch.assign (131072, 0.0f);
}

void Oversampler::selectFactor (int factor) noexcept
{
    // A decimator's chain ends at the low rate, an interpolator's starts there.
    numStages = std::min (stageCountForFactor (factor), designedStages);
    // Designed for 8 and asked for 2, a decimator keeps stage 2 (its 95-tap stage), and an
    // interpolator keeps stage 0.
    firstStage = decimating ? designedStages - numStages : 0;
    reset();
}

void Oversampler::reset() noexcept
{
    for (int s = firstStage; s < firstStage + numStages; ++s)
        stages[s].reset();
}

void Oversampler::upsample (const float* in, float* out, int n) noexcept
{
    if (numStages == 0)
    {
        std::copy (in, in + n, out);
        return;
    }

    const size_t halfSize = scratch.size() / 2;
    const float* source = in;
    int count = n;

    for (int s = 0; s < numStages; ++s)
    {
        HalfBandStage& stage = stages[firstStage + s];
        // Successive stages alternate scratch halves, so no stage reads from the half it writes
        // to.
        float* destination = s == numStages - 1 ? out : scratch.data() + (size_t) (s % 2) * halfSize;

        // The inserted zeros halve the level; the factor 2 makes up for it.
        for (int i = 0; i < count; i += PhaseHistory::chunk)
            stage.interpolate (source + i, destination + 2 * i, std::min (PhaseHistory::chunk, count - i));

        count *= 2;
        source = destination;
    }
}

void Oversampler::downsample (const float* in, float* out, int n, float gain) noexcept
{
    if (numStages == 0)
    {
        for (int i = 0; i < n; ++i)
            out[i] += gain * in[i];
        return;
    }

    const size_t halfSize = scratch.size() / 2;
    const float* source = in;
    int count = n << numStages;

    for (int s = 0; s < numStages; ++s)
    {
        HalfBandStage& stage = stages[firstStage + s];
        const int half = count / 2;

        const bool last = s == numStages - 1;
        float* destination = last ? out : scratch.data() + (size_t) (s % 2) * halfSize;
        for (int j = 0; j < half; j += PhaseHistory::chunk)
            stage.decimate (source + 2 * j, destination + j, std::min (PhaseHistory::chunk, half - j), last, gain);
        source = destination;

        count = half;
    }
}
