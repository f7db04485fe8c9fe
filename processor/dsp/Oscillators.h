#pragma once
// The two oscillators of a voice: a phase accumulator per oscillator and polynomial band-limiting
// corrections at every discontinuity (a polyBLEP where the waveform jumps, a polyBLAMP where the
// triangle changes slope). Single precision, everything inline, for one voice or for a batch of
// voices side by side.
//
// The voice's kernel calls them once per sample at its (oversampled) rate: its pitch stage sets
// both increments, then oscillatorStage (VoiceKernel.h) takes vco1Wave and advances VCO 1's phase
// (advancePhase), then vco2Wave (whose ring reads VCO 1's pulse of this sample) and advances VCO 2's.

#include <cstdint>
#include <type_traits>

#include "DspCommon.h"

// The state of one oscillator, over a lane type (Lanes.h).
template <class L>
struct OscillatorLanes
{
    typename L::F phase = 0.0f;     // 0 <= phase < 1
    typename L::F increment = 0.0f; // cycles per sample, 0 to 0.45; set by the voice before every sample
};

// One voice's oscillator.
using OscillatorState = OscillatorLanes<ScalarLanes>;

// VCO 1's waveform index: 0 "Triangle", 1 "Sawtooth", 2 "Pulse", 3 or more "Noise".
// VCO 2's waveform index: 0 "Sawtooth", 1 "Square", 2 "Narrow Pulse", 3 or more "Ring".
//
// The waveforms below take an oscillator over any lane type (one oscillator per lane). Where the
// lanes of a batch fall into different cases, every case is computed and each lane keeps its own.

// A correction around a discontinuity at phase 0: low (t / dt) in the sample just after it,
// high ((t - 1) / dt) in the sample just before it, `elsewhere` in between.
template <class T, class Low, class High>
inline MORVANE_LANES_INLINE T aroundPhaseZero (T t, T dt, T elsewhere, Low low, High high) noexcept
{
    const T one (1.0f);
    const auto after = t < dt;
    const auto before = t > one - dt;
    if (! anyLane (after || before))
        return elsewhere;
    if constexpr (std::is_same<T, float>::value) // one voice: only the side it is on
        return after ? low (t / dt) : high ((t - one) / dt);
    else
        return pick (after, low (t / dt), pick (before, high ((t - one) / dt), elsewhere));
}

// The polyBLEP residual of a unit step at phase 0.
template <class T>
inline MORVANE_LANES_INLINE T polyBlepResidual (T t, T dt) noexcept
{
    return aroundPhaseZero (
        t, dt, T (0.0f), [] (T u) { return ((u + u) - u * u) - T (1.0f); },
        [] (T u) { return (u + T (2.0f)) * u + T (1.0f); });
}

// The corner correction (integrated polyBLEP) of a slope change at phase 0.
template <class T>
inline T polyBlamp (T t, T dt) noexcept
{
    return aroundPhaseZero (
        t, dt, T (0.0f),
        [] (T u)
        {
        const T x = u - T (1.0f);
        return x * x * (x * T (-0.33333334f));
        },
        [] (T u)
        {
        const T x = u + T (1.0f);
        return x * x * (x * T (0.33333334f));
    });
}

// Band-limited falling sawtooth at the oscillator's phase: +1 at phase 0 towards -1 at phase 1,
// with a slight parabolic bow (0.02 at mid-cycle).
template <class L>
inline MORVANE_LANES_INLINE typename L::F blepSaw (const OscillatorLanes<L>& s) noexcept
{
    using T = typename L::F;
    const T p = s.phase, dt = s.increment;
    const T one (1.0f);
    const T c = one - (p + p);
    const T bow = (one - c * c) * T (0.02f);
    return aroundPhaseZero (
        p, dt, bow + c, [&] (T u) { return bow + ((((u + u) - u * u) + c) - one); },
        [&] (T u) { return bow + ((((u + T (2.0f)) * u) - (p + p)) + T (2.0f)); });
}

// Band-limited pulse at the oscillator's phase, +1 for the first `width` of the cycle and -1 for
// the rest. The width is kept at least two samples away from both ends; the mean value is 2w - 1.
template <class L>
inline MORVANE_LANES_INLINE typename L::F blepPulse (const OscillatorLanes<L>& s, typename L::F width) noexcept
{
    using T = typename L::F;
    const T p = s.phase, dt = s.increment;
    const T one (1.0f);
    const T w = lesser (greater (width, T (2.0f) * dt), one - T (2.0f) * dt);
    const T naive = pick (p < w, one, T (-1.0f));
    T q = p - w;
    q = pick (q < T (0.0f), q + one, q);
    return (naive + polyBlepResidual (p, dt)) - polyBlepResidual (q, dt);
}

// The phase advance after each sample: phase + increment, wrapped once into [0, 1).
template <class L>
inline MORVANE_LANES_INLINE void advancePhase (OscillatorLanes<L>& s) noexcept
{
    using T = typename L::F;
    const T next = s.phase + s.increment;
    s.phase = pick (next >= T (1.0f), next - T (1.0f), next);
}

// VCO 1's sample: returns the sample of waveform `wave` and leaves in `pulseOut` the pulse that
// VCO 2's ring modulator reads (computed whatever the waveform). pw is the pulse width, 0.5 down
// to 0; noiseRng the state of VCO 1's noise generator.
// The waveform functions are always inlined: called once per sample, a call would make the voice's
// render loop save every vector register it holds.
template <class L>
inline MORVANE_LANES_INLINE typename L::F vco1Wave (const OscillatorLanes<L>& vco1, int wave, typename L::F pw,
                                                    typename L::U& noiseRng, typename L::F& pulseOut) noexcept
{
    using T = typename L::F;
    const T p = vco1.phase, d = vco1.increment;
    const T one (1.0f);
    const T t2 = d + d;
    const T g = pickLazily (
        pw >= t2, [&] { return one; }, [&] { return pw / t2; });

    pulseOut = blepPulse (vco1, greater (t2, pw)) * g + (g - one);

    if (wave <= 0) // "Triangle": +1 at phase 0, -1 at phase 0.5, both corners corrected
    {
        const T half (0.5f);
        const auto upper = p >= half;
        const T d4 = T (4.0f) * d;
        T a = pick (upper, p - half, half - p) * T (4.0f) - one;
        a = a - polyBlamp (p, d) * d4;
        const T q = pick (upper, p - half, p + half);
        return polyBlamp (q, d) * d4 + a;
    }
    if (wave == 1) // "Sawtooth"
        return blepSaw (vco1);
    if (wave == 2) // "Pulse": without offset, fading out as the width drops below two samples
    {
        const T w = lesser (greater (pw, t2), one - t2);
        return (blepPulse (vco1, w) - (T (2.0f) * w - one)) * g;
    }
    // "Noise"
    noiseRng = xorShift (noiseRng);
    return toFloat (noiseRng) * T (3.958121e-10f);
}

// VCO 2's sample of waveform `wave`; the ring modulator multiplies VCO 2's square by VCO 1's
// pulse of the same sample.
template <class L>
inline MORVANE_LANES_INLINE typename L::F vco2Wave (const OscillatorLanes<L>& vco2, int wave,
                                                    typename L::F vco1Pulse) noexcept
{
    using T = typename L::F;
    const T d = vco2.increment;
    const T one (1.0f);
    const T t2 = d + d;

    if (wave <= 0) // "Sawtooth"
        return blepSaw (vco2);
    if (wave == 1) // "Square"
    {
        const T w = lesser (one - t2, greater (t2, T (0.5f)));
        return blepPulse (vco2, w) - (T (2.0f) * w - one);
    }
    if (wave == 2) // "Narrow Pulse"
    {
        const T w = lesser (greater (t2, T (0.12f)), one - t2);
        return blepPulse (vco2, w) - (T (2.0f) * w - one);
    }
    // "Ring"
    return negate (blepPulse (vco2, T (0.5f)) * vco1Pulse);
}
