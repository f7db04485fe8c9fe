#pragma once
// Tempo-synced ping-pong delay: two lines that feed each other, the left one fed by the input.
// Each pass through a line is darkened by a tone low-pass, freed of rumble by a 90 Hz high-pass
// and gently saturated, so high feedback decays instead of running away. The delay time glides
// toward a new length with an 80 ms time constant.

#include "DelayLine.h"
#include "DspCommon.h"

// A trapezoidal one-pole with its own coefficient.
struct OnePoleStage
{
    OnePole pole;
    float coefficient = 0.5f;

    inline float process (float x) noexcept { return pole.process (x, coefficient); }

    void reset() noexcept { pole.reset(); }
};

class PingPongDelay
{
public:
    // Sets the rate, sizes both lines for the longest delay and clears them, and starts the delay
    // time from its default; the filter states run on.
    void prepare (float newSampleRate);

    // Back to rest at the prepared rate: the lines and the filters clear, the delay time starts
    // from its default again.
    void reset() noexcept;

    // Adds the echoes of n samples into left and right in place. seconds is the delay time,
    // feedback 0 to 0.95, tone and mix 0 to 1; the dry signal stays at full level.
    void process (float* left, float* right, int n, float seconds, float feedback, float tone, float mix) noexcept;

    DelayLine lineA;                   // left, fed by the input and by line B
    DelayLine lineB;                   // right, fed by line A
    OnePoleStage toneA, toneB;         // tone low-pass of each line's input
    OnePoleStage highpassA, highpassB; // 90 Hz low-pass whose residue is the high-passed signal

    // The glide runs in double precision: in single precision it stalls up to 15 samples short of
    // a two-second target, where one step falls below half a unit in the last place.
    double currentDelay = 0.0; // smoothed delay in samples
    double smoothing = 0.0;    // per-sample smoothing factor of the delay time
    float sampleRate = 48000.0f;

private:
    // Three quarters of a beat at 120 beats per minute, the default delay.
    static constexpr double startingDelaySeconds = 0.375;
};
