#pragma once
// The curves that turn a knob's or a setting's raw value into the quantity it controls. The signal
// path and the value texts both call them, so what a text shows is what the sound does; the cutoff
// alone keeps a second, text-only form of the same curve (see cutoffTextExponent).

#include "DspCommon.h"

#include <cmath>

// Log2 of the cutoff in Hz of both filters' cutoff knobs: 3.18 (c - 0.5)^2 + 8.23 c + 4.850784,
// with c the knob clamped to 0..1 (about 50 Hz at 0, 500 Hz at 0.5 and 15 kHz at 1).
inline float cutoffExponent (float knob) noexcept
{
    const float c = clamp01 (knob);
    return (c * 10.0f - 5.0f) * c * 0.318f - (c * 1.59f - 0.795f) + c * 8.23f + 4.850784f;
}

// The same curve in the form the value texts have always printed, with 0.318 folded into the
// coefficients. The two forms round apart in the last bit for about one knob value in thirty and
// print a different last digit for about one in nine hundred, so each keeps its own: neither the
// sound nor the texts move. No text worked out from the voice's exponent could stand in: neighbouring
// knob values that give the voice one exponent print different texts (50.1 Hz and 50.2 Hz at
// 0.000473893), more than 600 000 times over the floats from 0 to 1.
inline float cutoffTextExponent (float knob) noexcept
{
    const float c = clamp01 (knob);
    return (3.1800003f * c - 1.5900002f) * c - (1.5900002f * c - 0.7950001f) + 8.2300005f * c + 4.850784f;
}

// The ESP's knobs, each clamped to 0..1: the input gain from 0.1 to 20, the low cut from 50 Hz to
// 2.5 kHz and the high cut from 100 Hz to 5 kHz.
inline float espInputGain (float knob) noexcept { return powf (200.0f, clampf (knob, 0.0f, 1.0f)) * 0.1f; }
inline float espLowCut (float knob) noexcept { return powf (50.0f, clampf (knob, 0.0f, 1.0f) + 1.0f); }
inline float espHighCut (float knob) noexcept { return powf (50.0f, clampf (knob, 0.0f, 1.0f)) * 100.0f; }

// A time that rises with the square of its setting v from `shortest` to `shortest + rise` seconds,
// counted in units of which `perSecond` make a second (1 for seconds, 1000 for milliseconds). The
// unit scales the two constants before v comes in, so the milliseconds are 1000 shortest +
// 1000 rise v^2 rounded as such, not the seconds rounded and then scaled.
inline float squareLawTime (float shortest, float rise, float v, float perSecond) noexcept
{
    return perSecond * shortest + perSecond * rise * v * v;
}

// The vocoder's envelope times: the attack from 1 ms to 100 ms, the release from 10 ms to 1 s.
inline float vocoderAttackTime (float setting, float perSecond = 1.0f) noexcept
{
    return squareLawTime (0.001f, 0.099f, setting, perSecond);
}

inline float vocoderReleaseTime (float setting, float perSecond = 1.0f) noexcept
{
    return squareLawTime (0.01f, 0.99f, setting, perSecond);
}

// In milliseconds the constants are whole numbers: the texts read 1 + 99 v^2 and 10 + 990 v^2.
static_assert (1000.0f * 0.001f == 1.0f && 1000.0f * 0.099f == 99.0f, "attack constants in ms");
static_assert (1000.0f * 0.01f == 10.0f && 1000.0f * 0.99f == 990.0f, "release constants in ms");
