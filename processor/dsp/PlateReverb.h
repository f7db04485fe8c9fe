#pragma once
// Stereo plate reverb in the figure-of-eight topology: a fixed predelay, an input band-limiting
// low-pass, four input diffusers in series and a tank of two cross-coupled halves, each with a
// modulated all-pass, a delay, a damping low-pass, a decay gain, a second all-pass and a second
// delay. The stereo output sums fourteen taps inside the tank. All lengths are given at
// 29761 Hz and scaled to the actual rate.

#include "DelayLine.h"

class PlateReverb
{
public:
    // Sets the rate and sizes and clears every line for it; the modulation phase, the cross-feed
    // and the filter states run on.
    void prepare (float newSampleRate);

    // Back to rest at the prepared rate: every line, the cross-feed, the filter states and the
    // modulation phase clear.
    void reset() noexcept;

    // Adds the reverb of n samples into left and right in place; size, damping and mix 0 to 1.
    void process (float* left, float* right, int n, float size, float damping, float mix) noexcept;

    // A length given at 29761 Hz, at this reverb's rate (at least 1 sample).
    int scaled (float lengthAt29761) const noexcept;

    DelayLine diffusers[4];
    DelayLine predelay;
    DelayLine modLeft, delayLeft1, apLeft, delayLeft2;
    DelayLine modRight, delayRight1, apRight, delayRight2;
    int diffuserLengths[4] = {};
    int tankLengths[8] = { 1, 1, 1, 1, 1, 1, 1, 1 }; // in the order of the tank lines above
    int tapsLeft[7] = {};
    int tapsRight[7] = {};
    float sampleRate = 48000.0f;
    float excursion = 16.0f; // modulation depth of the two modulated all-passes, samples
    float lfoPhase = 0.0f;   // 0 <= phase < 1
    float lfoIncrement = 0.0f;
    float leftOut = 0.0f; // last outputs of the two halves, fed across
    float rightOut = 0.0f;
    float dampLeft = 0.0f;
    float dampRight = 0.0f;
    float bandwidthState = 0.0f;
};
