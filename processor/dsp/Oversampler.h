#pragma once
// Rate conversion by powers of two: a chain of up to three half-band FIR stages, each a
// Kaiser-windowed ideal half-band low-pass. The sharp 95-tap stage always works between the host
// rate and twice the host rate; cheaper 31-tap stages work at the higher rates.

#include <cstddef>
#include <vector>

// Modified Bessel function of the first kind, order 0 (40 terms of its power series).
double besselI0 (double x);

// Dot product of n floats. Sixteen independent partial sums become four vectors whose additions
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

// The same sum as halfBandDot over a designed half-band stage of 32q + 31 taps, whose
// coefficients are exactly 0 at every odd distance from the newest input except the centre: only
// the taps at even distances (evenTaps, in order) and the centre are multiplied. The products are
// added in the order in which halfBandDot adds them; the vanished taps would only add zeros to
// partial sums that start at +0, which changes none of them, so for finite input both give the
// same bits.
template <int numTaps>
inline float halfBandSparseDot (const float* h, const float* evenTaps, float centre) noexcept
{
    static_assert (numTaps % 32 == 31, "the centre must fall in the last lane of a 16-tap group");
    // halfBandDot's 16-tap groups hold 8 even-distance taps each; the three groups of four after
    // them add two each to its first and third partial sums; its three-tap tail holds two.
    constexpr int grouped = 8 * (numTaps / 16);

    float acc[8] = {};
    for (int i = 0; i < grouped; i += 8)
        for (int j = 0; j < 8; ++j)
            acc[j] += h[2 * (i + j)] * evenTaps[i + j];
    for (int i = grouped; i < grouped + 6; i += 2)
    {
        acc[0] += h[2 * i] * evenTaps[i];
        acc[1] += h[2 * i + 2] * evenTaps[i + 1];
    }

    float tail = 0.0f;
    tail += h[2 * (grouped + 6)] * evenTaps[grouped + 6];
    tail += h[2 * (grouped + 7)] * evenTaps[grouped + 7];

    for (int j = 0; j < 4; ++j)
        acc[j] += acc[j + 4];
    acc[0] += acc[2];
    acc[1] += acc[3];
    // Adding to +0 first turns a centre product of -0 into +0, as halfBandDot's partial sum does.
    float centreSum = 0.0f;
    centreSum += h[numTaps / 2] * centre;
    return ((acc[0] + acc[1]) + centreSum) + tail;
}

// One FIR stage. Every input is stored twice, numTaps apart, so that the newest numTaps inputs
// always lie contiguously from `position` on and the convolution never wraps.
struct HalfBandStage
{
    std::vector<float> coefficients;
    std::vector<float> history;
    int numTaps = 1;
    int position = 0;
    // The coefficients at even distances from the newest input, in order: with the centre they
    // are the only ones that do not vanish.
    std::vector<float> evenTaps;

    inline void push (float x) noexcept
    {
        position = (position == 0 ? numTaps : position) - 1;
        history[(size_t) position] = x;
        history[(size_t) (position + numTaps)] = x;
    }

    // Coefficient k weighs the input pushed k pushes ago. The two designed lengths multiply only
    // the taps that do not vanish; any other length runs over all of them.
    inline float output() const noexcept
    {
        const float* h = history.data() + position;
        const float centre = coefficients[(size_t) (numTaps / 2)];
        if (numTaps == 95)
            return halfBandSparseDot<95> (h, evenTaps.data(), centre);
        if (numTaps == 31)
            return halfBandSparseDot<31> (h, evenTaps.data(), centre);
        return halfBandDot (h, coefficients.data(), numTaps);
    }

    // The output of a designed stage while every input at an even distance from the newest is 0
    // (the zeros an interpolator stuffs in): the centre tap alone, added to +0 as output() would.
    inline float centreOutput() const noexcept
    {
        const int centre = numTaps / 2;
        float sum = 0.0f;
        sum += history[(size_t) (position + centre)] * coefficients[(size_t) centre];
        return sum;
    }
};

// Designs a linear-phase half-band low-pass (cut-off at a quarter of the stage's rate, gain 1 at
// 0 Hz) with `taps` taps (an even count becomes the next odd one) and Kaiser window `beta`, and
// clears the stage's history.
void designHalfBand (HalfBandStage& stage, int taps, double beta);

struct Oversampler
{
    HalfBandStage stages[3];
    int numStages = 0;          // the conversion ratio is 2^numStages
    std::vector<float> scratch; // two halves that successive stages alternate between

    // Decimator: 31-tap stages at the top, the 95-tap stage last (2x down to 1x).
    void setFactor (int factor);

    // Interpolator: the 95-tap stage first (1x up to 2x), 31-tap stages after it.
    void setUpsamplingFactor (int factor);

    // Reads n low-rate samples and writes n * 2^numStages high-rate samples.
    void upsample (const float* in, float* out, int n) noexcept;

    // Reads n * 2^numStages high-rate samples and ADDS gain times the decimated signal to
    // out[0 .. n - 1].
    void downsample (const float* in, float* out, int n, float gain) noexcept;

    static int stageCountForFactor (int factor) noexcept
    {
        return factor >= 8 ? 3 : (factor >= 4 ? 2 : (factor >= 2 ? 1 : 0));
    }
};
