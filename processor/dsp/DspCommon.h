#pragma once
// Small numeric helpers shared by every signal-processing block. Plain C++, single precision.

#include <cmath>
#include <cstdint>

constexpr float kPi = 3.14159265358979323846f;

// [7/6] Pade approximant of tan(x); callers keep x below 0.45 pi.
inline float padeTan (float x) noexcept
{
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x6 = x4 * x2;
    return x * (135135.0f - 17325.0f * x2 + 378.0f * x4 - x6)
             / (135135.0f - 62370.0f * x2 + 3150.0f * x4 - 28.0f * x6);
}

// [7/6] Pade approximant of tanh(x); callers clamp x to [-4.97, 4.97].
inline float padeTanh (float x) noexcept
{
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x6 = x4 * x2;
    return x * (135135.0f + 17325.0f * x2 + 378.0f * x4 + x6)
             / (135135.0f + 62370.0f * x2 + 3150.0f * x4 + 28.0f * x6);
}

inline float clampf (float x, float lo, float hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Coefficient G = t / (1 + t) of the trapezoidal one-pole, t = tan(pi f / rate), f limited to 0.45 rate.
inline float onePoleCoefficient (float frequency, float sampleRate) noexcept
{
    const float f = frequency < 0.45f * sampleRate ? frequency : 0.45f * sampleRate;
    const float t = padeTan (kPi * f / sampleRate);
    return t / (1.0f + t);
}

// Trapezoidal (topology-preserving) one-pole: process() returns the low-pass output,
// the high-pass output is x minus that.
struct OnePole
{
    float s = 0.0f;

    inline float process (float x, float g) noexcept
    {
        const float v = (x - s) * g;
        const float y = v + s;
        s = y + v;
        return y;
    }

    void reset() noexcept { s = 0.0f; }
};

// xorshift32 noise generator; the state is never 0.
struct XorShift32
{
    uint32_t state = 2463534242u;

    explicit XorShift32 (uint32_t seed = 2463534242u) noexcept : state (seed != 0 ? seed : 2463534242u) {}

    inline uint32_t next() noexcept
    {
        uint32_t x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state = x;
        return x;
    }

    // The new state read as a signed 32-bit integer, times scale.
    inline float nextSigned (float scale) noexcept
    {
        return static_cast<float> (static_cast<int32_t> (next())) * scale;
    }
};
