#pragma once
// Rate conversion by powers of two: a chain of up to three half-band FIR stages, each a
// Kaiser-windowed ideal half-band low-pass. The sharp 95-tap stage always works between the host
// rate and twice the host rate; cheaper 31-tap stages work at the higher rates.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include <emmintrin.h>

// Modified Bessel function of the first kind, order 0 (40 terms of its power series).
double besselI0 (double x);

// The dot product of a designed stage of 32q + 31 taps with its newest inputs, with the bits of the
// dense sum over every tap: sixteen partial sums over 16-tap groups, then groups of four into the
// first four, the rest one by one into a tail, reduced pairwise. A half-band stage's coefficients
// are exactly 0 at every odd distance from the newest input except the centre, so only the taps at
// even distances and the centre are multiplied: even[k] is the input at distance 2k, evenTaps[k]
// its coefficient, centreInput the input at the centre. The vanished taps would only add zeros to
// partial sums that start at +0, which changes none of them, so for finite input the products,
// added in the dense sum's order, give the same bits.
template <int numTaps>
inline float halfBandSparseDot (const float* even, const float* evenTaps, float centreInput, float centre) noexcept
{
    static_assert (numTaps % 32 == 31, "the centre must fall in the last lane of a 16-tap group");
    // The dense sum's 16-tap groups hold 8 even-distance taps each, its partial sums 0 to 7 here as
    // two vectors; the three groups of four after them add two each to its first and third partial
    // sums; its three-tap tail holds two.
    constexpr int grouped = 8 * (numTaps / 16);

    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
    for (int i = 0; i < grouped; i += 8)
    {
        low = _mm_add_ps (low, _mm_mul_ps (_mm_loadu_ps (even + i), _mm_loadu_ps (evenTaps + i)));
        high = _mm_add_ps (high, _mm_mul_ps (_mm_loadu_ps (even + i + 4), _mm_loadu_ps (evenTaps + i + 4)));
    }
    // Each pair goes to partial sums 0 and 1; lanes 2 and 3 add 0 times 0, which changes nothing, as
    // a partial sum that starts at +0 is never -0.
    const auto pair = [] (const float* x) noexcept
    {
        return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (x))); // (unaligned)
    };
    for (int i = grouped; i < grouped + 6; i += 2)
        low = _mm_add_ps (low, _mm_mul_ps (pair (even + i), pair (evenTaps + i)));

    float tail = 0.0f;
    tail += even[grouped + 6] * evenTaps[grouped + 6];
    tail += even[grouped + 7] * evenTaps[grouped + 7];

    low = _mm_add_ps (low, high);                     // partial sum j plus partial sum j + 4
    low = _mm_add_ps (low, _mm_movehl_ps (low, low)); // 0 plus 2, 1 plus 3
    const float sum = _mm_cvtss_f32 (_mm_add_ss (low, _mm_shuffle_ps (low, low, 1)));
    // Adding to +0 first turns a centre product of -0 into +0, as the dense sum's partial sum does.
    float centreSum = 0.0f;
    centreSum += centreInput * centre;
    return (sum + centreSum) + tail;
}

// The inputs of one phase of a stage, newest first: a chunk of up to `chunk` new inputs in front of
// the `kept` inputs before them, so that the inputs older than any one lie contiguously after it
// and a sum never wraps. A chunk's inputs are all written before any output reads them.
struct PhaseHistory
{
    static constexpr int chunk = 64;
    std::vector<float> samples;
    int kept = 0;

    // Sizes the history for a chunk and `keptInputs` inputs before it, all zero.
    void prepare (int keptInputs)
    {
        kept = keptInputs;
        samples.assign ((size_t) (chunk + kept), 0.0f);
    }

    // Forgets every input, keeping the storage.
    void reset() noexcept { std::fill (samples.begin(), samples.end(), 0.0f); }

    // Input j of the chunk (0 the oldest).
    inline void write (int j, float x) noexcept { samples[(size_t) (chunk - 1 - j)] = x; }

    // Input j of the chunk, then the ones before it (from (-1) is the newest kept one).
    inline const float* from (int j) const noexcept { return samples.data() + (chunk - 1 - j); }

    // After a chunk of n inputs its newest `kept` ones stay for the next.
    inline void endChunk (int n) noexcept
    {
        std::memmove (samples.data() + chunk, samples.data() + (chunk - n), (size_t) kept * sizeof (float));
    }
};

// One FIR stage of 4m + 3 taps, run at half its input rate. Every output is taken right after an
// "even" input: the taps at even distances from it (evenTaps) meet the even inputs, the centre
// tap, at an odd distance, meets the odd input numTaps / 4 places behind the newest odd one, and
// every other tap is 0. So each phase keeps its own contiguous history, and the sums read it in order.
struct HalfBandStage
{
    std::vector<float> coefficients;
    std::vector<float> evenTaps; // the coefficients at even distances from the newest input, in order
    int numTaps = 3;
    PhaseHistory even; // the even inputs
    PhaseHistory odd;  // the odd inputs, back to the one at the centre

    // Forgets every input of both phases, keeping the design.
    void reset() noexcept
    {
        even.reset();
        odd.reset();
    }

    // Decimates n pairs of inputs (up to a chunk): writes out[j], the output after in[2 j], or
    // where `add` holds adds gain times it to out[j].
    inline void decimate (const float* in, float* out, int n, bool add, float gain) noexcept
    {
        for (int j = 0; j < n; ++j)
        {
            even.write (j, in[2 * j]);
            odd.write (j, in[2 * j + 1]);
        }
        const int centre = numTaps / 4;
        for (int j = 0; j < n; ++j)
        {
            const float y = sum (even.from (j), odd.from (j - 1)[centre]);
            out[j] = add ? out[j] + gain * y : y;
        }
        even.endChunk (n);
        odd.endChunk (n);
    }

    // Interpolates n inputs (up to a chunk) into 2 n outputs, the inputs being 2 in[i] with a zero
    // stuffed after each: after an input its odd neighbours are zeros, so the centre meets +0; after
    // the zero the centre alone meets the input numTaps / 4 back, added to +0 as a dense sum would.
    inline void interpolate (const float* in, float* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            even.write (i, 2.0f * in[i]);
        const float centre = coefficients[(size_t) (numTaps / 2)];
        for (int i = 0; i < n; ++i)
        {
            out[2 * i] = sum (even.from (i), 0.0f);
            float beside = 0.0f;
            beside += even.from (i)[numTaps / 4] * centre;
            out[2 * i + 1] = beside;
        }
        even.endChunk (n);
    }

private:
    // The output whose newest even input is h[0] and whose centre tap meets centreInput. The two
    // designed lengths run the sparse sum in the dense sum's order; any other adds its taps in turn.
    inline float sum (const float* h, float centreInput) const noexcept
    {
        const float centre = coefficients[(size_t) (numTaps / 2)];
        if (numTaps == 95)
            return halfBandSparseDot<95> (h, evenTaps.data(), centreInput, centre);
        if (numTaps == 31)
            return halfBandSparseDot<31> (h, evenTaps.data(), centreInput, centre);
        float total = 0.0f;
        for (size_t k = 0; k < evenTaps.size(); ++k)
            total += h[k] * evenTaps[k];
        return total + centreInput * centre;
    }
};

// Designs a linear-phase half-band low-pass (cut-off at a quarter of the stage's rate, gain 1 at
// 0 Hz) with `taps` taps (raised to the next count of the form 4m + 3) and Kaiser window `beta`,
// and clears the stage's histories.
void designHalfBand (HalfBandStage& stage, int taps, double beta);

struct Oversampler
{
    HalfBandStage stages[3]; // the designed chain, in processing order
    int numStages = 0;       // the conversion ratio is 2^numStages
    int firstStage = 0;      // the stages in use are numStages from this one on
    int designedStages = 0;
    bool decimating = false;
    std::vector<float> scratch; // two halves that successive stages alternate between

    // Decimator: 31-tap stages at the top, the 95-tap stage last (2x down to 1x).
    void setFactor (int factor);

    // Interpolator: the 95-tap stage first (1x up to 2x), 31-tap stages after it.
    void setUpsamplingFactor (int factor);

    // Converts by a smaller factor (at most the designed one) with part of the designed chain,
    // the 95-tap stage still next to the low rate, and clears the histories of the stages in use.
    // Allocates nothing, so the audio thread may switch factors.
    void selectFactor (int factor) noexcept;

    // Forgets every input of the stages in use, keeping the design and the factor.
    void reset() noexcept;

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
