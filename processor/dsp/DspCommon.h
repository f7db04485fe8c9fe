#pragma once
// Small numeric helpers shared by every signal-processing block, single precision. The templates
// take float or a batch of floats (see Lanes.h) and give the same bits either way.

#include <cmath>
#include <cstdint>

#include "Lanes.h"

constexpr float kPi = 3.14159265358979323846f;

// [7/6] Pade approximant of tan(x); callers keep x below 0.45 pi. T is float or a batch of floats.
template <class T>
inline T padeTan (T x) noexcept
{
    const T x2 = x * x;
    const T x4 = x2 * x2;
    const T x6 = x4 * x2;
    return x * (T (135135.0f) - T (17325.0f) * x2 + T (378.0f) * x4 - x6)
           / (T (135135.0f) - T (62370.0f) * x2 + T (3150.0f) * x4 - T (28.0f) * x6);
}

// [7/6] Pade approximant of tanh(x); callers clamp x to [-4.97, 4.97].
template <class T>
inline T padeTanh (T x) noexcept
{
    const T x2 = x * x;
    const T x4 = x2 * x2;
    const T x6 = x4 * x2;
    return x * (T (135135.0f) + T (17325.0f) * x2 + T (378.0f) * x4 + x6)
           / (T (135135.0f) + T (62370.0f) * x2 + T (3150.0f) * x4 + T (28.0f) * x6);
}

// x < lo ? lo : (x > hi ? hi : x) for lo < hi, NaN passing through, as a minimum and a maximum.
template <class T>
inline T clampLanes (T x, float lo, float hi) noexcept
{
    return greater (T (lo), lesser (T (hi), x));
}

// The same for one voice, written as the comparisons it makes (the same result for every x, NaN and
// signed zeros included): the compiler branches around a clamp that rarely acts and keeps the
// Newton iteration's values in registers, where the minimum and maximum form spilled them.
inline float clampLanes (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

inline float clampf (float x, float lo, float hi) noexcept { return clampLanes (x, lo, hi); }

inline float clamp01 (float x) noexcept { return clampLanes (x, 0.0f, 1.0f); }

// 2^x for x in [-126, 126]: a fifth-order polynomial for the fraction times 2^floor(x) built in
// the exponent field.
template <class T>
inline T exp2Poly (T x) noexcept
{
    T whole = toFloat (truncateToInt (x));
    whole = pick (whole > x, whole - T (1.0f), whole);
    const T f = x - whole;
    const T p = ((((T (0.00189439f) * f + T (0.00894063f)) * f + T (0.05587644f)) * f + T (0.24013177f)) * f
                 + T (0.6931568f))
                    * f
                + T (0.99999976f);
    return p * powerOfTwo (truncateToInt (whole));
}

// One xorshift32 step (x ^= x << 13; x ^= x >> 17; x ^= x << 5) on a uint32_t or a batch of them.
template <class U>
inline U xorShift (U x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// One sample of the trapezoidal (topology-preserving) one-pole with coefficient g: returns the
// low-pass output (the high-pass output is x minus that) and advances the state s.
template <class T>
inline T onePoleStep (T& s, T x, T g) noexcept
{
    const T v = (x - s) * g;
    const T y = v + s;
    s = y + v;
    return y;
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

    inline float process (float x, float g) noexcept { return onePoleStep (s, x, g); }

    void reset() noexcept { s = 0.0f; }
};
