#pragma once
// Measurement helpers shared by the tests of the signal-processing blocks: test signals, tone
// amplitude, level, spectrum and pitch, and a fixture that flushes denormals as the engine does.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "DenormalMode.h"
#include "DspCommon.h"

// A reproducible source of random test cases (xorshift32; the state is never 0).
struct XorShift32
{
    uint32_t state = 2463534242u;

    explicit XorShift32 (uint32_t seed = 2463534242u) noexcept : state (seed != 0 ? seed : 2463534242u) {}

    uint32_t next() noexcept
    {
        state = xorShift (state);
        return state;
    }

    // The new state read as a signed 32-bit integer, times scale (4.656613e-10 gives -1 to 1).
    float nextSigned (float scale) noexcept { return (float) (int32_t) next() * scale; }
};

namespace sigtest
{
constexpr double pi = 3.14159265358979323846;

// Every test of a fixture derived from this runs with denormals flushed, as the engine does.
class FlushedTest : public ::testing::Test
{
private:
    ScopedDenormalMode flush;
};

inline std::vector<float> sine (int length, double frequency, double rate, double amplitude = 1.0, double phase = 0.0)
{
    std::vector<float> s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * frequency * i / rate + phase));
    return s;
}

// Amplitude of the component at `frequency` in x[start .. start + count), by a least-squares fit
// of a sine and a cosine.
inline double toneAmplitude (const std::vector<float>& x, int start, int count, double frequency, double rate)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (int i = start; i < start + count; ++i)
    {
        const double w = 2.0 * pi * frequency * i / rate;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[(size_t) i] * s;
        xc += x[(size_t) i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return std::sqrt (a * a + b * b);
}

inline double rms (const std::vector<float>& x, int start, int count)
{
    double sum = 0;
    for (int i = start; i < start + count; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / count);
}

inline double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

// In-place radix-2 FFT; the size must be a power of two.
inline void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * pi / (double) len;
        const std::complex<double> wl (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t j = 0; j < len / 2; ++j)
            {
                const auto u = a[i + j];
                const auto v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Power per bin (0 .. n/2) of a real signal, no window.
inline std::vector<double> powerSpectrum (const std::vector<float>& x)
{
    std::vector<std::complex<double>> a (x.begin(), x.end());
    fft (a);
    std::vector<double> p (a.size() / 2 + 1);
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = std::norm (a[k]);
    return p;
}

// Frequency from the rising zero crossings in x[start .. start + count), interpolated between
// samples.
inline double zeroCrossingFrequency (const std::vector<float>& x, int start, int count, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (int i = start + 1; i < start + count; ++i)
    {
        const float a = x[(size_t) i - 1], b = x[(size_t) i];
        if (a < 0.0f && b >= 0.0f)
        {
            const double t = (i - 1) + a / (double) (a - b);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * rate / (last - first);
}
} // namespace sigtest
