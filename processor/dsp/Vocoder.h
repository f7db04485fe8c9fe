#pragma once
// Channel vocoder: up to twenty band-pass channels spaced evenly on a logarithmic scale from
// 120 Hz to 7.5 kHz measure the modulator's level in each band and impose it on the same band of
// the carrier. The synthesis bands can be shifted by up to an octave either way to move the
// formants, and a sibilance path adds high-passed noise that follows the modulator's high band.

#include "DspCommon.h"

#include <cstdint>

// One trapezoidal state-variable band-pass stage, unity gain at its centre.
struct SvfStage
{
    float g = 0.0f;
    float k = 1.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;

    void setCoefficients (float newG, float newK) noexcept
    {
        g = newG;
        k = newK;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    inline float process (float x) noexcept
    {
        const float e = x - ic2eq;
        const float bp = a1 * ic1eq + a2 * e;
        const float lp = ic2eq + a2 * ic1eq + a3 * e;
        ic1eq = 2.0f * bp - ic1eq;
        ic2eq = 2.0f * lp - ic2eq;
        return k * bp;
    }
};

struct VocoderBand
{
    SvfStage analysis[2];
    SvfStage synthesis[2];
    float envelope = 0.0f;
};

class Vocoder
{
public:
    static constexpr int maxBands = 20;

    // Sets the rate (the next configure recomputes the band filters for it) and starts from rest.
    void prepare (float newSampleRate) noexcept;

    // Recomputes the band filters only when the band count changes or shift or q move by at
    // least 0.001. bandsWanted is clamped to 4..20, shift is in octaves, q runs from 0 to 1.
    void configure (int bandsWanted, float shift, float q) noexcept;

    // carrier and modulator in, mono out; attack and release in seconds, sibilance 0 to 1. A call
    // after which a state is no longer a finite number writes silence and starts from rest, so
    // neither the vocoder nor the effects after it keep the poison.
    void process (const float* carrier, const float* modulator, float* out, int n, float attack, float release,
                  float sibilance) noexcept;

    // Back to rest at the prepared rate and layout: filter states, envelopes and the two low-pass
    // states to 0 (the noise generator runs on).
    void reset() noexcept;

    VocoderBand bands[maxBands];
    float noiseLowpass = 0.0f;
    float noiseCoef = 0.5f; // 4500 Hz
    float sibilanceLowpass = 0.0f;
    float sibilanceCoef = 0.5f; // 5000 Hz
    uint32_t noiseSeed = 12648430u;
    float sampleRate = 48000.0f;
    float lastShift = 0.0f;
    float lastQ = 0.5f;
    float bandGain = 1.0f;
    float sibilanceEnvelope = 0.0f;
    int bandCount = 16;
    bool configured = false;
};
