#pragma once
// Measurement helpers shared by the tests of the rate converters and the effects.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <pmmintrin.h>
#include <xmmintrin.h>

namespace fxtest
{
constexpr double pi = 3.14159265358979323846;

// Flushes denormals to zero (FTZ and DAZ in the MXCSR) for the life of the object, as the audio
// callback does, and restores the previous mode afterwards.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() : saved (_mm_getcsr())
    {
        _MM_SET_FLUSH_ZERO_MODE (_MM_FLUSH_ZERO_ON);
        _MM_SET_DENORMALS_ZERO_MODE (_MM_DENORMALS_ZERO_ON);
    }
    ~ScopedFlushDenormals() { _mm_setcsr (saved); }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    unsigned int saved;
};

// Every test of these blocks runs with denormals flushed, as the engine does.
class FlushedTest : public ::testing::Test
{
private:
    ScopedFlushDenormals flush;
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
} // namespace fxtest
