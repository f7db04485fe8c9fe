#pragma once
// The two oscillators of a voice: a phase accumulator per oscillator and polynomial band-limiting
// corrections at every discontinuity (a polyBLEP where the waveform jumps, a polyBLAMP where the
// triangle changes slope). Plain C++, single precision, everything inline: the voice calls these
// once per sample at its (oversampled) rate.
//
// How the voice uses them, per sample:
//     vco1.increment = ...; vco2.increment = ...;          // the voice's pitch path
//     const float o1 = vco1Sample (vco1, wave1, pw, vco1NoiseRng, vco1Pulse);
//     advancePhase (vco1);
//     const float o2 = vco2Sample (vco2, wave2, vco1Pulse);  // the ring reads this sample's pulse
//     advancePhase (vco2);
// or, holding the four members together, VoiceOscillators::step does exactly that.

#include <cstdint>

struct OscillatorState
{
    float phase = 0.0f;     // 0 <= phase < 1
    float increment = 0.0f; // cycles per sample, 0 to 0.45; set by the voice before every sample
};

// VCO 1's waveform index: 0 "Triangle", 1 "Sawtooth", 2 "Pulse", 3 or more "Noise".
// VCO 2's waveform index: 0 "Sawtooth", 1 "Square", 2 "Narrow Pulse", 3 or more "Ring".

// One xorshift32 step (x ^= x << 13; x ^= x >> 17; x ^= x << 5) on a bare state word.
inline uint32_t nextXorShift32 (uint32_t& state) noexcept
{
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

// The polyBLEP residual of a unit step at phase 0.
inline float polyBlepResidual (float t, float dt) noexcept
{
    if (t < dt)
    {
        const float u = t / dt;
        return ((u + u) - u * u) - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt;
        return (u + 2.0f) * u + 1.0f;
    }
    return 0.0f;
}

// The corner correction (integrated polyBLEP) of a slope change at phase 0.
inline float polyBlamp (float t, float dt) noexcept
{
    if (t < dt)
    {
        const float x = t / dt - 1.0f;
        return x * x * (x * -0.33333334f);
    }
    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt + 1.0f;
        return x * x * (x * 0.33333334f);
    }
    return 0.0f;
}

// Band-limited falling sawtooth: +1 at phase 0 towards -1 at phase 1, with a slight parabolic bow
// (0.02 at mid-cycle).
inline float blepSaw (const OscillatorState& s) noexcept
{
    const float p = s.phase;
    const float dt = s.increment;
    const float c = 1.0f - (p + p);
    const float bow = (1.0f - c * c) * 0.02f;

    if (p < dt)
    {
        const float u = p / dt;
        return bow + ((((u + u) - u * u) + c) - 1.0f);
    }
    if (p > 1.0f - dt)
    {
        const float u = (p - 1.0f) / dt;
        return bow + ((((u + 2.0f) * u) - (p + p)) + 2.0f);
    }
    return bow + c;
}

// Band-limited pulse, +1 for the first `width` of the cycle and -1 for the rest. The width is kept
// at least two samples away from both ends; the mean value is 2w - 1.
inline float blepPulse (const OscillatorState& s, float width) noexcept
{
    const float p = s.phase;
    const float dt = s.increment;
    const float lo = 2.0f * dt;
    const float hi = 1.0f - 2.0f * dt;
    float w = width > lo ? width : lo;
    w = w < hi ? w : hi;

    const float naive = p < w ? 1.0f : -1.0f;
    float q = p - w;
    if (q < 0.0f)
        q += 1.0f;

    return (naive + polyBlepResidual (p, dt)) - polyBlepResidual (q, dt);
}

// phase += increment, wrapped once into [0, 1).
inline void advancePhase (OscillatorState& s) noexcept
{
    float p = s.phase + s.increment;
    if (p >= 1.0f)
        p -= 1.0f;
    s.phase = p;
}

// VCO 1: returns the sample of waveform `wave` and leaves in `pulseOut` the pulse that VCO 2's ring
// modulator reads (computed whatever the waveform). pw is the pulse width, 0.5 down to 0.
inline float vco1Sample (const OscillatorState& vco1, int wave, float pw, uint32_t& noiseRng, float& pulseOut) noexcept
{
    const float d = vco1.increment;
    const float t2 = d + d;
    const float g = pw >= t2 ? 1.0f : pw / t2;

    pulseOut = blepPulse (vco1, t2 > pw ? t2 : pw) * g + (g - 1.0f);

    if (wave <= 0) // "Triangle": +1 at phase 0, -1 at phase 0.5, both corners corrected
    {
        const float p = vco1.phase;
        const float d4 = 4.0f * d;
        float a = (p >= 0.5f ? p - 0.5f : 0.5f - p) * 4.0f - 1.0f;
        a -= polyBlamp (p, d) * d4;
        const float q = p >= 0.5f ? p - 0.5f : p + 0.5f;
        return polyBlamp (q, d) * d4 + a;
    }
    if (wave == 1) // "Sawtooth"
        return blepSaw (vco1);
    if (wave == 2) // "Pulse": without offset, fading out as the width drops below two samples
    {
        float w = pw > t2 ? pw : t2;
        w = w < 1.0f - t2 ? w : 1.0f - t2;
        return (blepPulse (vco1, w) - (2.0f * w - 1.0f)) * g;
    }
    // "Noise"
    return static_cast<float> (static_cast<int32_t> (nextXorShift32 (noiseRng))) * 3.958121e-10f;
}

// VCO 2: returns the sample of waveform `wave`; the ring modulator multiplies VCO 2's square by
// VCO 1's pulse of the same sample.
inline float vco2Sample (const OscillatorState& vco2, int wave, float vco1Pulse) noexcept
{
    const float d = vco2.increment;
    const float t2 = d + d;

    if (wave <= 0) // "Sawtooth"
        return blepSaw (vco2);
    if (wave == 1) // "Square"
    {
        float w = t2 > 0.5f ? t2 : 0.5f;
        w = 1.0f - t2 < w ? 1.0f - t2 : w;
        return blepPulse (vco2, w) - (2.0f * w - 1.0f);
    }
    if (wave == 2) // "Narrow Pulse"
    {
        float w = t2 > 0.12f ? t2 : 0.12f;
        w = w < 1.0f - t2 ? w : 1.0f - t2;
        return blepPulse (vco2, w) - (2.0f * w - 1.0f);
    }
    // "Ring"
    return -(blepPulse (vco2, 0.5f) * vco1Pulse);
}

// The oscillator members of a voice, held together. The voice sets both increments, then calls
// step once per sample: VCO 1's sample and pulse, VCO 1's phase advance, VCO 2's sample, VCO 2's
// phase advance.
struct VoiceOscillators
{
    OscillatorState vco1;
    uint32_t vco1NoiseRng = 19088743u; // xorshift32 state of VCO 1's noise waveform, never 0
    float vco1Pulse = 0.0f;            // VCO 1's pulse of the current sample
    OscillatorState vco2;

    inline void step (int wave1, float pw, int wave2, float& out1, float& out2) noexcept
    {
        out1 = vco1Sample (vco1, wave1, pw, vco1NoiseRng, vco1Pulse);
        advancePhase (vco1);
        out2 = vco2Sample (vco2, wave2, vco1Pulse);
        advancePhase (vco2);
    }
};
