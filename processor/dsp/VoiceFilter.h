#pragma once
// The resonant two-pole filter of a voice (used twice in series: a high-pass, then a low-pass).
// Two trapezoidal one-pole integrators with a saturating feedback path; the implicit feedback
// equation y = S + m h(y) is solved per sample by Newton's method (zero-delay feedback).
//
// Two circuit revisions:
//   revision 1 ("Rev 1 (Early)"): input x 0.0016, feedback 1/58, h(y) = y + 0.1 tanh(570 y), output
//                                 10.775863 h(y), and the cutoff moves with the last output;
//   revision 2 ("Rev 2 (OTA)"):   input -x, feedback 0.25, h(y) = y + 0.42 tanh(7.142857 y), output -y.
// With peak 0 both have unity small-signal gain. A full peak (2.3) makes them self-oscillate.
//
// The voice's kernel runs the chain (VoiceKernel.h): each sample's high-pass, then its low-pass,
// both of the revision the voice's render gives them. VoiceFilter::process is one filter's sample
// through the same step.

#include "DspCommon.h"

// The running state of one filter, over a lane type (Lanes.h).
template <class L>
struct FilterLanes
{
    typename L::F s1 = 0.0f;       // first integrator
    typename L::F s2 = 0.0f;       // second integrator
    typename L::F solution = 0.0f; // last sample's solution, the next sample's starting point
    typename L::F lastOut = 0.0f;
};

// choose (c, a, b): a where c holds, else b, for a condition fixed at compile time (std::true_type
// or std::false_type) or a mask.
template <class T>
inline T choose (std::true_type, T a, T) noexcept
{
    return a;
}
template <class T>
inline T choose (std::false_type, T, T b) noexcept
{
    return b;
}
template <class M, class T>
inline T choose (M m, T a, T b) noexcept
{
    return pick (m, a, b);
}

// The saturation h(y) = y + a tanh(b y) of a revision, and the slope factor a * b.
template <bool rev1>
struct FilterSaturation
{
    static constexpr float a = rev1 ? 0.1f : 0.42f;
    static constexpr float b = rev1 ? 570.0f : 7.142857f;
    static constexpr float ab = rev1 ? 57.0f : 3.0f;
};

// tanh (b y) of the revision's saturation, its argument clamped to +-4.97.
template <bool rev1, class T>
MORVANE_LANES_INLINE inline T filterTanh (T y) noexcept
{
    return padeTanh (clampLanes (y * T (FilterSaturation<rev1>::b), -4.97f, 4.97f));
}

// h(y) = y + a tanh(b y).
template <bool rev1, class T>
MORVANE_LANES_INLINE inline T filterNonlinearity (T y) noexcept
{
    return y + T (FilterSaturation<rev1>::a) * filterTanh<rev1> (y);
}

// A filter's sample up to its feedback equation y = S + m h(y): the integrator gain g and what
// follows from it. Revision 1's cutoff moves with the last output.
template <bool rev1, class T>
struct FilterSample : FilterSaturation<rev1>
{
    T g, oneMinusG, gg1, xin, m, S;
};

template <bool rev1, class HighPass, class T, class State>
MORVANE_LANES_INLINE inline FilterSample<rev1, T> beginFilterSample (const State& f, T x, T cutoff, T kPeak, T limit,
                                                                     T rate, HighPass highPass) noexcept
{
    const T one (1.0f);
    T fc = cutoff;
    if (rev1)
        fc = fc * (one - clampLanes (f.lastOut, -1.5f, 1.5f) * T (0.075f));
    fc = greater (fc, one); // also sends a NaN cutoff to 1 Hz

    const T w = lesser (limit, fc) * T (kPi) / rate;
    const T t = padeTan (w);
    FilterSample<rev1, T> p;
    p.g = t / (t + one);
    p.oneMinusG = one - p.g;
    p.gg1 = p.oneMinusG * p.g;
    p.xin = rev1 ? x * T (0.0016f) : negate (x);
    p.m = p.gg1 * kPeak;
    // The part of the second stage's output that does not depend on the feedback.
    p.S = choose (highPass, (f.s2 + p.xin) * p.oneMinusG + p.gg1 * f.s1,
                  (p.g * p.g * p.xin + p.gg1 * f.s1) + f.s2 * p.oneMinusG);
    return p;
}

// One Newton step on y = S + m h(y) in the lanes still iterating; they stop once the step is
// below 1e-7.
template <bool rev1, class T, class M>
MORVANE_LANES_INLINE inline void newtonStep (const FilterSample<rev1, T>& p, T& y, M& iterating) noexcept
{
    using P = FilterSample<rev1, T>;
    constexpr float a = P::a, ab = P::ab;
    const T one (1.0f);
    const T th = filterTanh<rev1> (y);
    const T residual = (y - p.m * (th * T (a) + y)) - p.S;
    const T slope = greater (one - ((one - th * th) * T (ab) + one) * p.m, T (0.02f));
    const T delta = residual / slope;
    y = pick (iterating, y - delta, y);
    iterating = iterating && ! (magnitude (delta) < T (0.0000001f));
}

// The filter's output and new state from the solution y; `write` says which lanes take the state.
template <bool rev1, class HighPass, class Write, class T, class State>
MORVANE_LANES_INLINE inline T endFilterSample (State& f, const FilterSample<rev1, T>& p, T y, T kPeak,
                                               HighPass highPass, Write write) noexcept
{
    const T hy = filterNonlinearity<rev1> (y);
    const T fb = kPeak * hy;

    const T q1 = choose (highPass, negate (fb) - f.s1, (p.xin - fb) - f.s1) * p.g;
    const T stage1 = f.s1 + q1;
    const T s1 = stage1 + q1;
    const T q2 = choose (highPass, (stage1 + fb) - p.xin - f.s2, (stage1 + fb) - f.s2) * p.g;
    const T s2 = f.s2 + q2 + q2;

    // A solution that is no finite number starts the filter again from cleared states. The
    // integrators are not fed this sample (a non-finite input or cutoff would put them straight
    // back), so the next finite sample is filtered from zero.
    const auto finite = (y - y) == T (0.0f);
    const T zero (0.0f);
    const T out = pick (finite, rev1 ? T (10.775863f) * hy : negate (y), T (rev1 ? 0.0f : -0.0f));
    f.s1 = choose (write, pick (finite, s1, zero), f.s1);
    f.s2 = choose (write, pick (finite, s2, zero), f.s2);
    f.solution = choose (write, pick (finite, y, zero), f.solution);
    f.lastOut = choose (write, out, f.lastOut);
    return out;
}

// At most six Newton steps from the last sample's solution.
constexpr int maxNewtonSteps = 6;

// One sample of the filter f (a FilterLanes), with T float or a batch of floats. cutoff in Hz,
// kPeak the feedback factor times the peak, limit 0.45 times the rate. Lanes outside `lanes` do
// not hold up the Newton iteration. highPass says which lanes are high-passes and `write` which
// lanes take the new state (each a std::true_type, a std::false_type or a mask), so that one
// batch may hold the high-pass and the low-pass side by side.
template <bool rev1, class HighPass, class Write, class T, class M, class State>
MORVANE_LANES_INLINE inline T filterStepLanes (State& f, T x, T cutoff, T kPeak, T limit, T rate, M lanes,
                                               HighPass highPass, Write write) noexcept
{
    const auto p = beginFilterSample<rev1> (f, x, cutoff, kPeak, limit, rate, highPass);
    T y = f.solution;
    M iterating = lanes;
    for (int i = 0; i < maxNewtonSteps; ++i)
    {
        newtonStep (p, y, iterating);
        if (! anyLane (iterating))
            break;
    }
    return endFilterSample (f, p, y, kPeak, highPass, write);
}

// Two filters' samples at once, a high-pass in hpf and a low-pass in lpf, each exactly as
// filterStepLanes gives it: their Newton steps run side by side until both have stopped (a lane
// that has stopped keeps its solution), so the processor has two independent chains to work on.
template <bool rev1, class T, class M, class State>
MORVANE_LANES_INLINE inline void filterStepsSideBySide (State& hpf, T hx, T hCutoff, T hKPeak, T& hOut, State& lpf,
                                                        T lx, T lCutoff, T lKPeak, T& lOut, T limit, T rate,
                                                        M lanes) noexcept
{
    const auto h = beginFilterSample<rev1> (hpf, hx, hCutoff, hKPeak, limit, rate, std::true_type());
    const auto l = beginFilterSample<rev1> (lpf, lx, lCutoff, lKPeak, limit, rate, std::false_type());
    T hy = hpf.solution, ly = lpf.solution;
    M hIterating = lanes, lIterating = lanes;
    for (int i = 0; i < maxNewtonSteps; ++i)
    {
        newtonStep (h, hy, hIterating);
        newtonStep (l, ly, lIterating);
        if (! anyLane (hIterating || lIterating))
            break;
    }
    hOut = endFilterSample (hpf, h, hy, hKPeak, std::true_type(), std::true_type());
    lOut = endFilterSample (lpf, l, ly, lKPeak, std::false_type(), std::true_type());
}

// One sample of a high-pass (highPass true) or low-pass filter in every lane.
template <bool rev1, bool highPass, class T, class M, class State>
inline T filterStep (State& f, T x, T cutoff, T kPeak, T limit, T rate, M lanes) noexcept
{
    return filterStepLanes<rev1> (f, x, cutoff, kPeak, limit, rate, lanes, std::integral_constant<bool, highPass>(),
                                  std::true_type());
}

// The feedback factor of a revision (times the peak gives filterStep's kPeak).
template <bool rev1>
constexpr float filterFeedback = rev1 ? 0.017241379f : 0.25f;

// One voice's filter, a high-pass or a low-pass of either revision, one sample at a time through
// the step the voice's kernel runs in lanes.
struct VoiceFilter : FilterLanes<ScalarLanes>
{
    int mode = 0;     // 0 low-pass, 1 high-pass (the voice's prepare makes hpf its high-pass)
    int revision = 1; // 1 selects revision 1, any other value revision 2 (the voice's render sets it)

    // One sample. cutoff in Hz (limited to 1 Hz .. 0.45 rate), peak 0 to 2.3, rate in Hz.
    float process (float x, float cutoff, float peak, float rate) noexcept
    {
        if (revision == 1)
            return mode == 1 ? step<true, true> (x, cutoff, peak, rate) : step<true, false> (x, cutoff, peak, rate);
        return mode == 1 ? step<false, true> (x, cutoff, peak, rate) : step<false, false> (x, cutoff, peak, rate);
    }

    // The revision's saturation h(v) = v + a tanh(b v).
    float nonlinearity (float v) const noexcept
    {
        return revision == 1 ? filterNonlinearity<true> (v) : filterNonlinearity<false> (v);
    }

    void reset() noexcept { s1 = s2 = solution = lastOut = 0.0f; }

private:
    template <bool rev1, bool highPass>
    float step (float x, float cutoff, float peak, float rate) noexcept
    {
        return filterStep<rev1, highPass> (*this, x, cutoff, filterFeedback<rev1> * peak, 0.45f * rate, rate, true);
    }
};
