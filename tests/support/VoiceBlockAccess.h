#pragma once
// The voice's blocks one at a time, for tests and benchmarks: one oscillator from its own state,
// one filter of either kind and revision, one voice rendered alone. The program itself renders
// voices through Voice::renderLanes, whose kernel (VoiceKernel.h) calls the lane-typed functions
// these wrap.

#include <cstdint>

#include "Oscillators.h"
#include "Voice.h"
#include "VoiceFilter.h"

// One voice's oscillator.
using OscillatorState = OscillatorLanes<ScalarLanes>;

inline float blepSaw (const OscillatorState& s) noexcept { return sawWave (s.phase, s.increment); }
inline float blepPulse (const OscillatorState& s, float width) noexcept
{
    return pulseWave (s.phase, s.increment, width);
}
inline void advancePhase (OscillatorState& s) noexcept { s.phase = advancedPhase (s.phase, s.increment); }

inline float vco1Sample (const OscillatorState& vco1, int wave, float pw, uint32_t& noiseRng, float& pulseOut) noexcept
{
    return vco1Wave (vco1.phase, vco1.increment, wave, pw, noiseRng, pulseOut);
}

inline float vco2Sample (const OscillatorState& vco2, int wave, float vco1Pulse) noexcept
{
    return vco2Wave (vco2.phase, vco2.increment, wave, vco1Pulse);
}

// One filter alone, a high-pass (mode 1) or a low-pass (mode 0) of either revision.
struct SingleFilter : VoiceFilter
{
    int mode = 0;         // 0 low-pass, 1 high-pass
    int revision = 1;     // 1 selects revision 1, any other value revision 2

    // One sample. cutoff in Hz (limited to 1 Hz .. 0.45 rate), peak 0 to 2.3, rate in Hz.
    float process (float x, float cutoff, float peak, float rate) noexcept
    {
        if (revision == 1)
            return mode == 1 ? step<true, true> (x, cutoff, peak, rate) : step<true, false> (x, cutoff, peak, rate);
        return mode == 1 ? step<false, true> (x, cutoff, peak, rate) : step<false, false> (x, cutoff, peak, rate);
    }

private:
    template <bool rev1, bool highPass>
    float step (float x, float cutoff, float peak, float rate) noexcept
    {
        return filterStep<rev1, highPass> (*this, x, cutoff, filterFeedback<rev1> * peak, 0.45f * rate, rate, true);
    }
};

// One voice rendered alone, as Voice::renderLanes renders a group of one.
inline void renderAlone (Voice& voice, float* mixLeft, float* mixRight, const float* input, int numSamples,
                         const float* knobs, const int8_t* routing, const EngineSettings& settings,
                         float bendSemitones) noexcept
{
    Voice* const self = &voice;
    Voice::renderLanes (&self, 1, mixLeft, mixRight, input, numSamples, knobs, routing, settings, bendSemitones, 1);
}
