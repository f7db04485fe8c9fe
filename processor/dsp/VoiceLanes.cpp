// Up to four voices rendered side by side, one per SSE lane.
//
// The voices of one engine share their knobs, routing and settings, so every step of the voice is
// the same sequence of operations for each of them; only their states differ. Each lane performs
// exactly the single-precision operations of the scalar voice (Voice.cpp and the blocks it calls)
// in the same order, and every comparison and clamp is written in the same form as its scalar
// original, so that the lanes agree with the scalar voice bit for bit, NaN and signed zeros
// included. What rarely happens and differs from lane to lane (gate and trigger edges, gate
// events, the EG1 delay and EG2 hold countdowns in double precision, the ESP's pitch-follower
// frames) is done lane by lane in scalar code.
//
// The tests compare the lanes with the scalar voice on random patches; a change to a voice block
// must be made in both places.

#include "Voice.h"

#include <cfloat>

#if defined(__GNUC__) && defined(__SSE2__)
// Lanes are built only where GCC's vector operators on __m128 and SSE2 are both available;
// otherwise the two entry points further down render voice by voice.
#define MORVANE_VOICE_LANES 1
#include <emmintrin.h>
#else
#define MORVANE_VOICE_LANES 0
#endif

#if MORVANE_VOICE_LANES

namespace
{
using V = __m128;   // four floats (GCC vector arithmetic: + - * / are the IEEE lane operations)
using VI = __m128i; // four 32-bit integers

inline V splat (float x) noexcept { return _mm_set1_ps (x); }
inline V zero() noexcept { return _mm_setzero_ps(); }
// All bits set in every lane; it is the starting "true" mask that the EG2 release test narrows
// with andNot.
inline V allOnes() noexcept { return _mm_castsi128_ps (_mm_set1_epi32 (-1)); }

// Masks: all bits set where the comparison holds.
inline V lt (V a, V b) noexcept { return _mm_cmplt_ps (a, b); }
inline V gt (V a, V b) noexcept { return _mm_cmpgt_ps (a, b); }
inline V ge (V a, V b) noexcept { return _mm_cmpge_ps (a, b); }
inline V notGt (V a, V b) noexcept { return _mm_cmpngt_ps (a, b); } // ! (a > b), true for NaN
inline V notGe (V a, V b) noexcept { return _mm_cmpnge_ps (a, b); } // ! (a >= b), true for NaN
inline V both (V a, V b) noexcept { return _mm_and_ps (a, b); }
inline V either (V a, V b) noexcept { return _mm_or_ps (a, b); }
inline V andNot (V a, V notB) noexcept { return _mm_andnot_ps (notB, a); } // a && ! notB
// Exclusive or of two masks: a lane is set where they differ, which is how gate and trigger edges
// are found.
inline V differ (V a, V b) noexcept { return _mm_xor_ps (a, b); }
// Compares the integer stage lanes with one stage value and returns a float mask, so stages can
// drive sel directly.
inline V stageIs (VI stage, int value) noexcept
{
    return _mm_castsi128_ps (_mm_cmpeq_epi32 (stage, _mm_set1_epi32 (value)));
}

// mask ? a : b, lane by lane.
inline V sel (V mask, V a, V b) noexcept { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
// Integer counterpart of sel, used to move the envelope stages lane by lane without branches.
inline VI selI (V mask, VI a, VI b) noexcept
{
    const VI m = _mm_castps_si128 (mask);
    return _mm_or_si128 (_mm_and_si128 (m, a), _mm_andnot_si128 (m, b));
}
inline VI stage (int value) noexcept { return _mm_set1_epi32 (value); }

// Packs the sign bit of each lane into bit l of an int, lane 0 in bit 0; a full mask lane gives 1,
// so the result can be ANDed with laneBits.
inline int bits (V mask) noexcept { return _mm_movemask_ps (mask); }

// Clears the sign bit only, so NaN stays NaN and -0 becomes +0.
inline V fabsLanes (V x) noexcept { return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); }
// Flips the sign bit instead of subtracting from zero, because 0 - 0 gives +0 while unary minus
// gives -0; the lanes must keep the scalar voice's signs.
inline V negate (V x) noexcept { return _mm_xor_ps (x, splat (-0.0f)); }

// clampf: x < lo ? lo : (x > hi ? hi : x)
inline V clampLanes (V x, V lo, V hi) noexcept { return sel (lt (x, lo), lo, sel (gt (x, hi), hi, x)); }

// Signed conversion, so the generators' 32-bit states are read as signed values.
inline V toFloat (VI x) noexcept { return _mm_cvtepi32_ps (x); }

// Xorshift step on each 32-bit lane with shifts 13, 17 and 5; the right shift is logical (srli),
// as for an unsigned 32-bit state, and a zero state stays zero.
inline VI xorShift (VI x) noexcept
{
    x = _mm_xor_si128 (x, _mm_slli_epi32 (x, 13));
    x = _mm_xor_si128 (x, _mm_srli_epi32 (x, 17));
    x = _mm_xor_si128 (x, _mm_slli_epi32 (x, 5));
    return x;
}

// Rational approximation of tan with the coefficients and order of operations of padeTan; the
// filters call it with w at or below 0.45 pi.
inline V padeTanLanes (V x) noexcept
{
    const V x2 = x * x;
    const V x4 = x2 * x2;
    const V x6 = x4 * x2;
    return x * (splat (135135.0f) - splat (17325.0f) * x2 + splat (378.0f) * x4 - x6)
           / (splat (135135.0f) - splat (62370.0f) * x2 + splat (3150.0f) * x4 - splat (28.0f) * x6);
}

// Odd rational approximation of tanh; each caller clamps the argument to ±4.97 before calling it.
inline V padeTanhLanes (V x) noexcept
{
    const V x2 = x * x;
    const V x4 = x2 * x2;
    const V x6 = x4 * x2;
    return x * (splat (135135.0f) + splat (17325.0f) * x2 + splat (378.0f) * x4 + x6)
           / (splat (135135.0f) + splat (62370.0f) * x2 + splat (3150.0f) * x4 + splat (28.0f) * x6);
}

// 2^x: n = floor(x) goes into the exponent field and a fifth-degree polynomial in the fraction f,
// 0 <= f < 1, gives the mantissa factor.
inline V exp2PolyLanes (V x) noexcept
{
    // Example: x = -1.5 truncates to -1; since -1 > -1.5 the all-ones mask (-1) is added, giving n
    // = -2 and f = 0.5. For x = 2.25, n = 2 and f = 0.25.
    VI n = _mm_cvttps_epi32 (x);
    n = _mm_add_epi32 (n, _mm_castps_si128 (gt (toFloat (n), x))); // one less where the truncation is above x
    const V f = x - toFloat (n);
    const V p = ((((splat (0.00189439f) * f + splat (0.00894063f)) * f + splat (0.05587644f)) * f + splat (0.24013177f)) * f
                 + splat (0.6931568f))
                    * f
                + splat (0.99999976f);
    // Builds 2^n from its exponent bits, which gives a normal float while -126 <= n <= 127; the
    // callers' clamps to ±126 and to [3, 16] keep n there.
    return p * _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
}

// A patched input reads its source within the rails.
inline V boundLanes (V v) noexcept
{
    const V rail = splat (patchRail);
    // Values within ±patchRail pass unchanged, -0 included; larger ones become the rail with their
    // sign, and NaN fails all three comparisons and reads as 0.
    return sel (_mm_cmple_ps (fabsLanes (v), rail), v, sel (gt (v, zero()), rail, sel (lt (v, zero()), negate (rail), zero())));
}

// ---- Oscillators ----------------------------------------------------------------------------------

inline V polyBlepResidualLanes (V t, V dt) noexcept
{
    const V one = splat (1.0f);
    // t is the phase and dt the increment. Within one increment after the edge the residual is 2u
    // - u² - 1 with u = t / dt, within one before it u² + 2u + 1 with u = (t - 1) / dt, elsewhere
    // 0. Example dt = 0.1, t = 0.05: u = 0.5, residual -0.25.
    const V low = lt (t, dt);
    const V high = gt (t, one - dt);
    // When no lane is near an edge, zero is returned before any division; otherwise the results of
    // lanes away from an edge are dropped by sel.
    if (bits (either (low, high)) == 0)
        return zero();
    const V u1 = t / dt;
    const V r1 = ((u1 + u1) - u1 * u1) - one;
    const V u2 = (t - one) / dt;
    const V r2 = (u2 + splat (2.0f)) * u2 + one;
    return sel (low, r1, sel (high, r2, zero()));
}

inline V polyBlampLanes (V t, V dt) noexcept
{
    const V one = splat (1.0f);
    // Cubic corrections for corners of the slope: below dt it is -(t / dt - 1)³ / 3, above 1 - dt
    // it is ((t - 1) / dt + 1)³ / 3. Example dt = 0.1, t = 0.05: x1 = -0.5, r1 = 0.25 *
    // 0.16666667, about 0.0417.
    const V low = lt (t, dt);
    const V high = gt (t, one - dt);
    if (bits (either (low, high)) == 0)
        return zero();
    const V x1 = t / dt - one;
    // The cube is grouped as x * x * (x * -1/3); that grouping is part of the bit-for-bit match.
    const V r1 = x1 * x1 * (x1 * splat (-0.33333334f));
    const V x2 = (t - one) / dt + one;
    const V r2 = x2 * x2 * (x2 * splat (0.33333334f));
    return sel (low, r1, sel (high, r2, zero()));
}

inline V blepSawLanes (V p, V dt) noexcept
{
    const V one = splat (1.0f);
    // c falls from 1 at p = 0 to -1 at p = 1, the naive saw. bow adds (1 - c²) * 0.02, zero at
    // both ends and 0.02 in the middle. Example p = 0.25: c = 0.5, bow = 0.015, output 0.515 away
    // from the edges.
    const V c = one - (p + p);
    const V bow = (one - c * c) * splat (0.02f);
    const V low = lt (p, dt);
    const V high = gt (p, one - dt);
    if (bits (either (low, high)) == 0)
        return bow + c;
    const V u1 = p / dt;
    // Each edge case is c plus the polyBLEP residual, regrouped: ((2u - u²) + c) - 1 after the
    // wrap, and (u² + 2u) - 2p + 2 before it, which equals c + u² + 2u + 1.
    const V r1 = bow + ((((u1 + u1) - u1 * u1) + c) - one);
    const V u2 = (p - one) / dt;
    const V r2 = bow + ((((u2 + splat (2.0f)) * u2) - (p + p)) + splat (2.0f));
    return sel (low, r1, sel (high, r2, bow + c));
}

inline V blepPulseLanes (V p, V dt, V width) noexcept
{
    const V one = splat (1.0f);
    // The width is held to [2 dt, 1 - 2 dt] so both edges stay at least two increments from each
    // other and from the wrap. Example: dt = 0.01 turns width 0.005 into 0.02. A NaN width fails
    // the first comparison and becomes 2 dt.
    const V lo = splat (2.0f) * dt;
    const V hi = one - splat (2.0f) * dt;
    V w = sel (gt (width, lo), width, lo);
    w = sel (lt (w, hi), w, hi);
    // The naive pulse is +1 while p < w and -1 after. The residual at p smooths the jump up at the
    // wrap; the one at q = p - w, wrapped into [0, 1), smooths the jump down at w.
    const V naive = sel (lt (p, w), one, splat (-1.0f));
    V q = p - w;
    q = sel (lt (q, zero()), q + one, q);
    return (naive + polyBlepResidualLanes (p, dt)) - polyBlepResidualLanes (q, dt);
}

// ---- Filters ---------------------------------------------------------------------------------------

struct LaneFilterState
{
    // s1 and s2 are the two integrator states, and solution is the last Newton result, used as the
    // next starting point. lastOut is the previous output: revision 1 feeds it back into the
    // cutoff, and it is reset when the solution is not finite.
    V s1, s2, solution, lastOut;
};

// One sample of a two-pole filter with nonlinear feedback, for four lanes. Mode 1 is the form used
// for the hpf state, any other mode the form used for the lpf. Rev1 chooses the input and output
// scaling, the shaper's constants and the output-dependent cutoff. The feedback value y solves y =
// m (a tanh(b y) + y) + S and is found by Newton's method; both states are then updated with it.
template <int Mode, bool Rev1>
inline V filterLanesStep (LaneFilterState& f, V x, V cutoff, V kPeak, V limit, V rate, V laneMask) noexcept
{
    const V one = splat (1.0f);
    const V a = splat (Rev1 ? 0.1f : 0.42f);
    const V b = splat (Rev1 ? 570.0f : 7.142857f);
    // ab must equal a * b, the factor of the shaper's derivative in the Newton slope: 0.1 * 570 =
    // 57 and 0.42 * 7.142857 is about 3.
    const V ab = splat (Rev1 ? 57.0f : 3.0f);
    const V tanhLo = splat (-4.97f);
    const V tanhHi = splat (4.97f);

    V fc = cutoff;
    if (Rev1)
        fc = fc * (one - clampLanes (f.lastOut, splat (-1.5f), splat (1.5f)) * splat (0.075f));
    // Cutoffs at or below 1 Hz, and NaN, become 1 Hz, because the comparison is false for them.
    fc = sel (gt (fc, one), fc, one);

    // The cutoff is held to limit, 0.45 times the rate in both callers, so w stays at or below
    // 0.45 pi; g = t / (1 + t) is the trapezoidal integrator gain.
    const V w = sel (lt (limit, fc), limit, fc) * splat (kPi) / rate;
    const V t = padeTanLanes (w);
    const V g = t / (t + one);
    const V oneMinusG = one - g;
    const V gg1 = oneMinusG * g;

    // Revision 1 scales the input down by 0.0016 and the output up at the end. Otherwise the
    // filter works on -x and returns -y, both negated by the sign bit so zeros keep their scalar
    // signs.
    const V xin = Rev1 ? x * splat (0.0016f) : negate (x);
    const V m = gg1 * kPeak;

    // S gathers the terms known before solving, the input and the stored states, so only y is left
    // unknown in the feedback equation.
    const V S = Mode == 1 ? (f.s2 + xin) * oneMinusG + gg1 * f.s1 : (g * g * xin + gg1 * f.s1) + f.s2 * oneMinusG;

    // Newton starts from the previous sample's solution, which is usually close.
    V y = f.solution;
    V iterating = laneMask; // unused lanes do not hold the iteration up
    for (int i = 0; i < 6; ++i)
    {
        const V u = clampLanes (y * b, tanhLo, tanhHi);
        const V th = padeTanhLanes (u);
        const V residual = (y - m * (th * a + y)) - S;
        // slope is the residual's derivative, 1 - (ab (1 - th²) + 1) m. It is held at 0.02 or
        // more, so a flat or negative slope cannot make the step explode.
        V slope = one - ((one - th * th) * ab + one) * m;
        slope = sel (gt (slope, splat (0.02f)), slope, splat (0.02f));
        const V delta = residual / slope;
        y = sel (iterating, y - delta, y);
        // A lane stops once its step is below 1e-7; the not-less-than compare keeps NaN steps
        // iterating. The loop ends after six steps, or earlier once no lane is left.
        iterating = both (iterating, _mm_cmpnlt_ps (fabsLanes (delta), splat (0.0000001f)));
        if (bits (iterating) == 0)
            break;
    }

    // y - y is 0 only for finite y; for infinity or NaN it is NaN and fails the equality.
    const V finite = _mm_cmpeq_ps (y - y, zero());

    // The output shaper uses the final y with the same clamp as the loop.
    const V hy = y + a * padeTanhLanes (clampLanes (b * y, tanhLo, tanhHi));
    const V fb = kPeak * hy;

    V s1, s2;
    if (Mode == 1)
    {
        // Trapezoidal integrators: the state moves by the increment q once to give the stage
        // output, and by q again to give the new state.
        const V q1 = (negate (fb) - f.s1) * g;
        const V stage1 = f.s1 + q1;
        s1 = stage1 + q1;
        const V q2 = ((stage1 + fb) - xin - f.s2) * g;
        s2 = f.s2 + q2 + q2;
    }
    else
    {
        const V q1 = ((xin - fb) - f.s1) * g;
        const V stage1 = f.s1 + q1;
        s1 = stage1 + q1;
        const V q2 = ((stage1 + fb) - f.s2) * g;
        s2 = f.s2 + q2 + q2;
    }

    const V out = Rev1 ? splat (10.775863f) * hy : negate (y);
    // The cleared output equals what a zero solution gives: -(+0) is -0 without revision 1, and
    // 10.775863 * (+0) is +0 with it.
    const V cleared = Rev1 ? zero() : splat (-0.0f);

    // A lane whose solution is not finite starts again from cleared states.
    f.s1 = both (finite, s1);
    // ANDing with the finite mask zeroes the whole lane where the solution is not finite, so s1,
    // s2 and solution restart at +0.
    f.s2 = both (finite, s2);
    f.solution = both (finite, y);
    f.lastOut = sel (finite, out, cleared);
    return f.lastOut;
}

// _mm_set_epi32 takes its arguments from lane 3 down to lane 0, so lanes = 2 sets lanes 0 and 1
// only.
V laneMaskFor (int lanes) noexcept
{
    return _mm_castsi128_ps (_mm_set_epi32 (lanes > 3 ? -1 : 0, lanes > 2 ? -1 : 0, lanes > 1 ? -1 : 0, lanes > 0 ? -1 : 0));
}

// ---- Gathering the voices' state into lanes and back ------------------------------------------------

struct Gather
{
    const Voice* const* v; // four voices (unused lanes repeat the first)

    // Reads one float from each of the four voices, lane l from v[l].
    template <typename F>
    V f (F get) const noexcept
    {
        return _mm_setr_ps (get (*v[0]), get (*v[1]), get (*v[2]), get (*v[3]));
    }
    template <typename F>
    VI i (F get) const noexcept
    {
        // Values are cast to int, so unsigned 32-bit generator states travel as their bit
        // patterns.
        return _mm_setr_epi32 ((int) get (*v[0]), (int) get (*v[1]), (int) get (*v[2]), (int) get (*v[3]));
    }
    template <typename F>
    V mask (F get) const noexcept
    {
        // Booleans become full masks or zero, the form that sel and bits expect.
        return _mm_castsi128_ps (_mm_setr_epi32 (get (*v[0]) ? -1 : 0, get (*v[1]) ? -1 : 0, get (*v[2]) ? -1 : 0,
                                                 get (*v[3]) ? -1 : 0));
    }
};

struct Lanes4
{
    // The 16-byte alignment is needed by the aligned _mm_store_ps and _mm_load_ps in unpack and
    // pack.
    alignas (16) float f[4];
};
struct LanesI4
{
    alignas (16) int32_t i[4];
};

inline Lanes4 unpack (V x) noexcept
{
    Lanes4 out;
    _mm_store_ps (out.f, x);
    return out;
}
inline LanesI4 unpackI (VI x) noexcept
{
    LanesI4 out;
    _mm_store_si128 (reinterpret_cast<VI*> (out.i), x);
    return out;
}
inline V pack (const Lanes4& x) noexcept { return _mm_load_ps (x.f); }
inline VI packI (const LanesI4& x) noexcept { return _mm_load_si128 (reinterpret_cast<const VI*> (x.i)); }

// The lanes share one rate and hard-code the hpf as mode 1 and the lpf as mode 0. They are used
// only when every voice in use matches this; otherwise the callers render each voice on its own.
bool sameLayout (Voice* const* voices, int lanes) noexcept
{
    for (int l = 1; l < lanes; ++l)
        if (voices[l]->voiceRate != voices[0]->voiceRate)
            return false;
    for (int l = 0; l < lanes; ++l)
        if (voices[l]->hpf.mode != 1 || voices[l]->lpf.mode != 0)
            return false;
    return true;
}

template <bool Rev1>
void runFilterLanes (LaneFilterState& hp, LaneFilterState& lp, float* io, const float* hpfHz, const float* lpfHz,
                     float hpfPeak, float lpfPeak, float rate, int numSamples, int lanes) noexcept
{
    // Per-revision feedback scale, multiplied into the peak knob once here instead of every
    // sample.
    const float k = Rev1 ? 0.017241379f : 0.25f;
    const V hpKPeak = splat (k * hpfPeak);
    const V lpKPeak = splat (k * lpfPeak);
    const V limit = splat (0.45f * rate);
    const V rateLanes = splat (rate);
    const V laneMask = laneMaskFor (lanes);

    for (int i = 0; i < numSamples; ++i)
    {
        // io, hpfHz and lpfHz hold four floats per sample, lane l at index 4 i + l. All four lanes
        // are loaded and stored, so each buffer needs 4 * numSamples floats even with fewer lanes.
        const V x = _mm_loadu_ps (io + 4 * i);
        // The high-pass output feeds the low-pass in the same sample.
        const V h = filterLanesStep<1, Rev1> (hp, x, _mm_loadu_ps (hpfHz + 4 * i), hpKPeak, limit, rateLanes, laneMask);
        const V l = filterLanesStep<0, Rev1> (lp, h, _mm_loadu_ps (lpfHz + 4 * i), lpKPeak, limit, rateLanes, laneMask);
        _mm_storeu_ps (io + 4 * i, l);
    }
}

LaneFilterState loadFilters (VoiceFilter* const* filters, int lanes) noexcept
{
    // Unused lanes start from zero states; storeFilters never writes them back.
    Lanes4 s1 {}, s2 {}, solution {}, lastOut {};
    for (int l = 0; l < lanes; ++l)
    {
        s1.f[l] = filters[l]->s1;
        s2.f[l] = filters[l]->s2;
        solution.f[l] = filters[l]->solution;
        lastOut.f[l] = filters[l]->lastOut;
    }
    return { pack (s1), pack (s2), pack (solution), pack (lastOut) };
}

void storeFilters (const LaneFilterState& state, VoiceFilter* const* filters, int lanes) noexcept
{
    const Lanes4 s1 = unpack (state.s1), s2 = unpack (state.s2), solution = unpack (state.solution),
                 lastOut = unpack (state.lastOut);
    for (int l = 0; l < lanes; ++l)
    {
        filters[l]->s1 = s1.f[l];
        filters[l]->s2 = s2.f[l];
        filters[l]->solution = solution.f[l];
        filters[l]->lastOut = lastOut.f[l];
    }
}
} // namespace

// Runs the hpf and lpf of up to four voices over the interleaved buffers. Lanes are used only when
// the layout matches and the revision-1 choice agrees across the filters; otherwise each voice's
// two filters run in scalar code, sample by sample.
void renderFilterLanes (Voice* const* voices, int lanes, float* io, const float* hpfHz, const float* lpfHz,
                        float hpfPeak, float lpfPeak, float rate, int numSamples) noexcept
{
    // A lanes value outside 1..4 takes the scalar path, which processes at most four lanes.
    bool uniform = lanes >= 1 && lanes <= 4 && sameLayout (voices, lanes);
    for (int l = 0; uniform && l < lanes; ++l)
        uniform = (voices[l]->hpf.revision == 1) == (voices[0]->hpf.revision == 1)
                  && (voices[l]->lpf.revision == 1) == (voices[0]->hpf.revision == 1);

    if (! uniform)
    {
        // Each voice's filters are independent, so running one lane over all samples before the
        // next gives the same results as interleaving them.
        for (int l = 0; l < lanes && l < 4; ++l)
            for (int i = 0; i < numSamples; ++i)
            {
                float& x = io[4 * i + l];
                x = voices[l]->lpf.process (voices[l]->hpf.process (x, hpfHz[4 * i + l], hpfPeak, rate),
                                            lpfHz[4 * i + l], lpfPeak, rate);
            }
        return;
    }

    VoiceFilter* hpFilters[4];
    VoiceFilter* lpFilters[4];
    for (int l = 0; l < lanes; ++l)
    {
        hpFilters[l] = &voices[l]->hpf;
        lpFilters[l] = &voices[l]->lpf;
    }

    // Filter states are copied into lanes once per block and written back once after, so the
    // voices' filter members are not updated during the loop.
    LaneFilterState hp = loadFilters (hpFilters, lanes);
    LaneFilterState lp = loadFilters (lpFilters, lanes);
    // Voice 0's revision chooses the template.
    if (voices[0]->hpf.revision == 1)
        runFilterLanes<true> (hp, lp, io, hpfHz, lpfHz, hpfPeak, lpfPeak, rate, numSamples, lanes);
    else
        runFilterLanes<false> (hp, lp, io, hpfHz, lpfHz, hpfPeak, lpfPeak, rate, numSamples, lanes);
    storeFilters (hp, hpFilters, lanes);
    storeFilters (lp, lpFilters, lanes);
}

// ---- The whole voice in lanes -----------------------------------------------------------------------

namespace
{
// Renders a block of up to four voices that share their setup. The state the loop uses is gathered
// into lanes at the start, each sample runs the numbered voice steps on all lanes, and the results
// are scattered back at the end. Shared values come from voice 0's setup, which the caller fills
// for every voice just before. Output is added into mixLeft and mixRight, and gate events go into
// each voice's events array.
template <bool Rev1>
void renderVoiceLanes (Voice* const* voices, int lanes, float* mixLeft, float* mixRight, const float* input,
                       int numSamples) noexcept
{
    const VoiceRenderSetup& r = voices[0]->setup;
    const ModulationParameters& mp = r.mod;
    const float rate = voices[0]->voiceRate;
    // One bit per used lane, so lanes = 3 gives 0b0111. Masks from bits are ANDed with it so that
    // unused lanes never start per-lane work.
    const int laneBits = (1 << lanes) - 1;
    const V laneMask = laneMaskFor (lanes);

    const Voice* lane[4];
    // Unused lanes repeat voice 0, so they compute on real values; nothing from them is stored
    // back.
    for (int l = 0; l < 4; ++l)
        lane[l] = voices[l < lanes ? l : 0];
    const Gather g { lane };

    // ---- State into lanes ----
    V sig[numJacks];
    for (int j = 0; j < numJacks; ++j)
        sig[j] = g.f ([j] (const Voice& v) { return v.signals[j]; });

    V pitchGlide = g.f ([] (const Voice& v) { return v.pitchGlide; });
    const V pitchTarget = g.f ([] (const Voice& v) { return v.pitchTarget; });
    const V detune = g.f ([] (const Voice& v) { return v.detune; });
    const V panLeft = g.f ([] (const Voice& v) { return v.panLeft; });
    const V panRight = g.f ([] (const Voice& v) { return v.panRight; });
    const V kbdTrigLevel = g.f ([] (const Voice& v) { return v.setup.kbdTrigLevel; });
    const V gateMask = g.mask ([] (const Voice& v) { return v.gate; });
    V retrigger = g.mask ([] (const Voice& v) { return v.retrigger; });
    V kbdTrigLow = g.mask ([] (const Voice& v) { return v.kbdTrigLow; });
    V eg1TrigLow = g.mask ([] (const Voice& v) { return v.eg1TrigLow; });
    V prevGate = g.mask ([] (const Voice& v) { return v.prevGate; });
    V prevTrigger = g.mask ([] (const Voice& v) { return v.prevEg1Trigger; });
    V gateOnPending = g.mask ([] (const Voice& v) { return v.gateOnPending; });

    VI eg1Stage = g.i ([] (const Voice& v) { return v.eg1Stage; });
    V eg1Level = g.f ([] (const Voice& v) { return v.eg1Level; });
    VI eg2Stage = g.i ([] (const Voice& v) { return v.eg2Stage; });
    V eg2Level = g.f ([] (const Voice& v) { return v.eg2Level; });
    V eg2GateOpen = g.mask ([] (const Voice& v) { return v.eg2GateOpen; });
    // The delay and hold countdowns stay in double precision in scalar arrays. holdBits marks the
    // used lanes whose hold is still running.
    double eg1DelayLeft[4], eg2HoldLeft[4];
    int holdBits = 0;
    for (int l = 0; l < 4; ++l)
    {
        eg1DelayLeft[l] = lane[l]->eg1DelayLeft;
        eg2HoldLeft[l] = lane[l]->eg2HoldLeft;
        holdBits |= (eg2HoldLeft[l] > 0.0 ? 1 : 0) << l;
    }
    holdBits &= laneBits;

    V mgPhase = g.f ([] (const Voice& v) { return v.mgPhase; });
    V mgTriangle = g.f ([] (const Voice& v) { return v.mgTriangle; });
    V mgSquare = g.f ([] (const Voice& v) { return v.mgSquare; });

    VI noiseRng = g.i ([] (const Voice& v) { return v.noiseRng; });
    V pinkState[7];
    for (int b = 0; b < 7; ++b)
        pinkState[b] = g.f ([b] (const Voice& v) { return v.pinkState[b]; });
    V white = g.f ([] (const Voice& v) { return v.white; });
    V pink = g.f ([] (const Voice& v) { return v.pink; });
    V shHeld = g.f ([] (const Voice& v) { return v.shHeld; });
    V shClockLow = g.mask ([] (const Voice& v) { return v.shClockLow; });

    V espHp1 = g.f ([] (const Voice& v) { return v.esp.hp1State; });
    V espHp2 = g.f ([] (const Voice& v) { return v.esp.hp2State; });
    V espLp1 = g.f ([] (const Voice& v) { return v.esp.lp1State; });
    V espLp2 = g.f ([] (const Voice& v) { return v.esp.lp2State; });
    V espEnvelope = g.f ([] (const Voice& v) { return v.esp.envelopeState; });
    V espFvState = g.f ([] (const Voice& v) { return v.esp.fvState; });
    V espDetectedHz = g.f ([] (const Voice& v) { return v.esp.detectedHz; });
    V espTriggerOn = g.mask ([] (const Voice& v) { return v.esp.triggerOn; });
    V espAmpOut = g.f ([] (const Voice& v) { return v.esp.ampOut; });
    V espBpfOut = g.f ([] (const Voice& v) { return v.esp.bpfOut; });
    V espEnvOut = g.f ([] (const Voice& v) { return v.esp.envOut; });
    V espFvOut = g.f ([] (const Voice& v) { return v.esp.fvOut; });
    V espTrigOut = g.f ([] (const Voice& v) { return v.esp.trigOut; });
    V espPeak = g.f ([] (const Voice& v) { return v.esp.inputPeak; });
    V espDecimationSum = g.f ([] (const Voice& v) { return v.esp.decimationSum; });
    VI espDecimationCount = g.i ([] (const Voice& v) { return v.esp.decimationCount; });
    const VI espDecimation = g.i ([] (const Voice& v) { return v.esp.decimation; });
    const V espAttack = g.f ([] (const Voice& v) { return v.esp.attackCoefficient; });
    const V espRelease = g.f ([] (const Voice& v) { return v.esp.releaseCoefficient; });
    const V espFvCoefficient = g.f ([] (const Voice& v) { return v.esp.fvCoefficient; });

    VI driftRng = g.i ([] (const Voice& v) { return v.driftRng; });
    V driftLowpass1 = g.f ([] (const Voice& v) { return v.driftLowpass1; });
    V driftLowpass2 = g.f ([] (const Voice& v) { return v.driftLowpass2; });
    const V driftCoefficient1 = g.f ([] (const Voice& v) { return v.driftCoefficient1; });
    const V driftCoefficient2 = g.f ([] (const Voice& v) { return v.driftCoefficient2; });
    const V driftOffset1 = g.f ([] (const Voice& v) { return v.driftOffset1; });
    const V driftOffset2 = g.f ([] (const Voice& v) { return v.driftOffset2; });

    V vco1Phase = g.f ([] (const Voice& v) { return v.vco1.phase; });
    V vco1Increment = g.f ([] (const Voice& v) { return v.vco1.increment; });
    V vco2Phase = g.f ([] (const Voice& v) { return v.vco2.phase; });
    V vco2Increment = g.f ([] (const Voice& v) { return v.vco2.increment; });
    V vco1Pulse = g.f ([] (const Voice& v) { return v.vco1Pulse; });
    VI vco1NoiseRng = g.i ([] (const Voice& v) { return v.vco1NoiseRng; });

    LaneFilterState hpf { g.f ([] (const Voice& v) { return v.hpf.s1; }), g.f ([] (const Voice& v) { return v.hpf.s2; }),
                          g.f ([] (const Voice& v) { return v.hpf.solution; }),
                          g.f ([] (const Voice& v) { return v.hpf.lastOut; }) };
    LaneFilterState lpf { g.f ([] (const Voice& v) { return v.lpf.s1; }), g.f ([] (const Voice& v) { return v.lpf.s2; }),
                          g.f ([] (const Voice& v) { return v.lpf.solution; }),
                          g.f ([] (const Voice& v) { return v.lpf.lastOut; }) };

    V dcIn = g.f ([] (const Voice& v) { return v.dcIn; });
    V dcOut = g.f ([] (const Voice& v) { return v.dcOut; });
    const V dcCoefficient = g.f ([] (const Voice& v) { return v.dcCoefficient; });

    // Gate events written this block, per lane. Once maxGateEvents is reached, further events are
    // dropped; the counts are stored into the voices at the end.
    int eventCount[4] = { 0, 0, 0, 0 };

    // ---- Quantities shared by the lanes ----
    const V one = splat (1.0f);
    const V glide = splat (r.glide);
    const V wheel = splat (r.wheel);
    const V mswLevel = splat (r.mswLevel);

    const V mgIncrement = splat (mp.mgIncrement);
    const V mgRise = splat (mp.mgRise);
    const V eg1AttackStep = splat (mp.eg1AttackStep), eg1ReleaseStep = splat (mp.eg1ReleaseStep);
    const V eg2AttackStep = splat (mp.eg2AttackStep), eg2DecayStep = splat (mp.eg2DecayStep);
    const V eg2ReleaseStep = splat (mp.eg2ReleaseStep);
    const V eg2Sustain = splat (mp.eg2Sustain);

    // The ESP's coefficients depend on the knobs and the rate only, as in its process().
    float espGl, espGh;
    {
        // Both corner frequencies are held to [1 Hz, 0.45 rate] and turned into one-pole gains t /
        // (1 + t). The ESP's four filter stages use these two gains.
        const float limit = 0.45f * rate;
        const float invRate = 1.0f / rate;
        float lc = r.espLow > 1.0f ? r.espLow : 1.0f;
        lc = lc < limit ? lc : limit;
        float hc = r.espHigh > 1.0f ? r.espHigh : 1.0f;
        hc = hc < limit ? hc : limit;
        const float tl = padeTan (lc * kPi * invRate);
        const float th = padeTan (hc * kPi * invRate);
        espGl = tl / (tl + 1.0f);
        espGh = th / (th + 1.0f);
    }
    const V gl = splat (espGl), gh = splat (espGh);
    const V espGain = splat (r.espGain);
    const V espCv = splat (r.espCv);
    // Hysteresis levels from the threshold knob: threshold 0.5 gives 0.455 to switch on and 0.85
    // of that, 0.38675, to switch off.
    const float espOn = r.espThreshold * 0.85f + 0.03f;
    const V espOnLevel = splat (espOn);
    const V espOffLevel = splat (espOn * 0.85f);
    const bool fvEnabled = voices[0]->esp.fvEnabled;

    const V fmMgDepth = splat (r.fmMgDepth), fmEg1Depth = splat (r.fmEg1Depth);
    const V drift = splat (r.drift);
    const V m1 = splat (r.m1), m2 = splat (r.m2);
    const V frequencyLimit = splat (r.frequencyLimit);
    const V rateLanes = splat (rate);
    const V level1 = splat (r.level1), level2 = splat (r.level2);
    const V hissGain = splat (r.hissGain);
    const V hpfModMg = splat (r.hpfModMg), hpfBase = splat (r.hpfBase), hpfModEg2 = splat (r.hpfModEg2);
    const V lpfModMg = splat (r.lpfModMg), lpfBase = splat (r.lpfBase), lpfModEg2 = splat (r.lpfModEg2);
    // The same per-revision feedback scale as in runFilterLanes.
    const float k = Rev1 ? 0.017241379f : 0.25f;
    const V hpKPeak = splat (k * r.hpfPeak), lpKPeak = splat (k * r.lpfPeak);
    const V filterLimit = splat (0.45f * rate);
    const V outputGain = splat (r.outputGain);
    const V pw = splat (r.pw);
    const int wave1 = r.wave1, wave2 = r.wave2;

    // Routing indices: a negative value means the input is unpatched and its default is used;
    // otherwise that jack's signal is read through boundLanes.
    const int srcTotal = r.srcTotal, srcFreq = r.srcFreq, srcExtSig = r.srcExtSig, srcHpfCut = r.srcHpfCut,
              srcLpfCut = r.srcLpfCut, srcGain = r.srcGain, srcVco2Cv = r.srcVco2Cv, srcVco12Cv = r.srcVco12Cv,
              srcShClock = r.srcShClock, srcVcaCtrl = r.srcVcaCtrl, srcEg1Trig = r.srcEg1Trig,
              srcKbdTrig = r.srcKbdTrig, srcSh = r.srcSh, srcVca = r.srcVca, srcEsp = r.srcEsp;

    // A retrigger is acted on only in the first sample of the block; this flag skips the mask work
    // after that.
    bool retriggerPending = (bits (retrigger) & laneBits) != 0;

    for (int i = 0; i < numSamples; ++i)
    {
        // 1 - 3. Portamento, keyboard CV, keyboard trigger, wheel and switch.
        pitchGlide = (pitchTarget - pitchGlide) * glide + pitchGlide;
        const V kbdCv = splat (0.2f) * pitchGlide;
        sig[Jack::kbdCvOut] = kbdCv;
        sig[Jack::kbdTrigOut] = kbdTrigLevel;
        sig[Jack::wheelOut] = wheel;
        sig[Jack::mswOut] = mswLevel;

        // 4 - 6. Voice gate and EG1 trigger.
        V gate = gateMask;
        // A patched keyboard-trigger input replaces the key gate, with hysteresis. A high lane
        // goes low below 0.3, a low lane rises only above 0.5, and NaN leaves the lane as it is,
        // so 0.4 never changes it. The gate is on while the input is low.
        if (srcKbdTrig >= 0)
        {
            const V v = boundLanes (sig[srcKbdTrig]);
            kbdTrigLow = sel (kbdTrigLow, notGt (v, splat (0.5f)), lt (v, splat (0.3f)));
            gate = kbdTrigLow;
        }
        // A retriggered lane reads its gate as off for this one sample. A held gate therefore
        // falls now and rises again on the next sample, restarting the envelopes.
        if (retriggerPending)
        {
            gate = andNot (gate, retrigger);
            retrigger = zero();
            retriggerPending = false;
        }
        V trigger = gate;
        // The EG1 trigger follows the gate unless its own input is patched, with the same
        // hysteresis.
        if (srcEg1Trig >= 0)
        {
            const V v = boundLanes (sig[srcEg1Trig]);
            eg1TrigLow = sel (eg1TrigLow, notGt (v, splat (0.5f)), lt (v, splat (0.3f)));
            trigger = eg1TrigLow;
        }

        // 7 - 9. Edges, lane by lane.
        const int gateEdges = bits (differ (gate, prevGate)) & laneBits;
        const int triggerEdges = bits (differ (trigger, prevTrigger)) & laneBits;
        if ((gateEdges | triggerEdges) != 0)
        {
            const int gateBits = bits (gate);
            const int triggerBits = bits (trigger);
            // Stages and masks are unpacked into arrays, changed lane by lane and packed back.
            LanesI4 s2 = unpackI (eg2Stage), s1 = unpackI (eg1Stage);
            LanesI4 open = unpackI (_mm_castps_si128 (eg2GateOpen));
            LanesI4 pending = unpackI (_mm_castps_si128 (gateOnPending));
            for (int l = 0; l < lanes; ++l)
            {
                if ((gateEdges >> l) & 1)
                {
                    if ((gateBits >> l) & 1)
                    {
                        // On gate on, EG2 restarts in Attack from its current level and the hold
                        // countdown restarts. A gate-on event is marked pending and is written in
                        // step 19, once this sample's VCO1 frequency is known.
                        eg2HoldLeft[l] = mp.eg2HoldSeconds;
                        if (eg2HoldLeft[l] > 0.0)
                            holdBits |= 1 << l;
                        else
                            holdBits &= ~(1 << l);
                        open.i[l] = -1;
                        s2.i[l] = Eg2Stage::Attack;
                        pending.i[l] = -1;
                    }
                    else
                    {
                        open.i[l] = 0;
                        // On gate off, EG2's gate closes; step 12 starts the release once any hold
                        // has run out. An off event with frequency 0 is recorded at sample i if
                        // the voice has room.
                        if (eventCount[l] < maxGateEvents)
                            voices[l]->events[eventCount[l]++] = { i, false, 0.0f };
                    }
                }
                if ((triggerEdges >> l) & 1)
                {
                    if ((triggerBits >> l) & 1)
                    {
                        eg1DelayLeft[l] = mp.eg1DelaySeconds;
                        // Delays of 0.0001 s or less skip the Delay stage. A falling trigger sends
                        // any stage except Idle to Release.
                        s1.i[l] = mp.eg1DelaySeconds > 0.0001f ? Eg1Stage::Delay : Eg1Stage::Attack;
                    }
                    else if (s1.i[l] != Eg1Stage::Idle)
                    {
                        s1.i[l] = Eg1Stage::Release;
                    }
                }
            }
            eg2Stage = packI (s2);
            eg1Stage = packI (s1);
            eg2GateOpen = _mm_castsi128_ps (packI (open));
            gateOnPending = _mm_castsi128_ps (packI (pending));
        }
        prevGate = gate;
        prevTrigger = trigger;

        // 10. MG.
        {
            // The phase wraps by dropping its whole part, so even an increment of 1 or more ends
            // in [0, 1).
            V ph = mgPhase + mgIncrement;
            const V wrap = ge (ph, one);
            if (bits (wrap) != 0)
            {
                // floor(ph) for ph >= 1: the truncation below 2^23, ph itself above.
                const V big = ge (ph, splat (8388608.0f));
                const V whole = sel (big, ph, toFloat (_mm_cvttps_epi32 (ph)));
                ph = sel (wrap, ph - whole, ph);
            }
            mgPhase = ph;
            // The triangle rises from -1 at phase 0 to 1 at mgRise and falls back to -1 at phase
            // 1; for example, mgRise 0.5 and phase 0.25 give 0. The square is +1 during the rise
            // and -1 during the fall.
            const V rising = lt (ph, mgRise);
            const V up = (ph + ph) / mgRise - one;
            const V down = one - (ph - mgRise) * splat (2.0f) / (one - mgRise);
            mgTriangle = sel (rising, up, down);
            mgSquare = sel (rising, one, splat (-1.0f));
        }

        // 11. EG1. Lanes in Delay count down in double precision, one by one.
        {
            // Every lane computes each stage's update, and sel keeps the one for its stage, so
            // each lane performs exactly the arithmetic of its scalar branch.
            const V attack = stageIs (eg1Stage, Eg1Stage::Attack);
            const V hold = stageIs (eg1Stage, Eg1Stage::Hold);
            const V release = stageIs (eg1Stage, Eg1Stage::Release);
            // Attack aims at 1.25 and stops at 1 in Hold: level 0 with step 0.1 gives 0.125.
            // Release scales the level by 1 - step and drops to 0 and Idle below 1e-5; notGe sends
            // NaN there too.
            const V att = eg1AttackStep * (splat (1.25f) - eg1Level) + eg1Level;
            const V attDone = ge (att, one);
            const V rel = eg1Level - eg1ReleaseStep * eg1Level;
            const V relDone = notGe (rel, splat (0.00001f));
            eg1Level = sel (attack, sel (attDone, one, att), sel (hold, one, sel (release, sel (relDone, zero(), rel), eg1Level)));
            VI st = selI (both (attack, attDone), stage (Eg1Stage::Hold), eg1Stage);
            st = selI (both (release, relDone), stage (Eg1Stage::Idle), st);

            // Delay lanes are taken from the stage at the start of this step, so a lane that
            // leaves Delay here keeps its level for this sample.
            const int delayBits = bits (stageIs (eg1Stage, Eg1Stage::Delay)) & laneBits;
            if (delayBits != 0)
            {
                LanesI4 s1 = unpackI (st);
                for (int l = 0; l < lanes; ++l)
                    if ((delayBits >> l) & 1)
                    {
                        eg1DelayLeft[l] -= mp.secondsPerSample;
                        if (! (eg1DelayLeft[l] > 0.0))
                            s1.i[l] = Eg1Stage::Attack; // the level moves from the next sample on
                    }
                st = packI (s1);
            }
            eg1Stage = st;
        }

        // 12. EG2: the hold countdown, the release once the gate is off and the hold has run out.
        {
            // holding is set only for lanes whose hold is still above zero after this sample's
            // decrement.
            V holding = zero();
            if (holdBits != 0)
            {
                LanesI4 h {};
                for (int l = 0; l < lanes; ++l)
                    if ((holdBits >> l) & 1)
                    {
                        eg2HoldLeft[l] -= mp.secondsPerSample;
                        if (eg2HoldLeft[l] > 0.0)
                            h.i[l] = -1;
                        else
                            holdBits &= ~(1 << l);
                    }
                holding = _mm_castsi128_ps (packI (h));
            }
            // Release starts for lanes whose EG2 gate is closed, that are not holding, and that
            // are neither Idle nor already releasing. The stage changes before the level update,
            // so the first release step happens in this same sample.
            const V toRelease = andNot (andNot (andNot (andNot (allOnes(), eg2GateOpen), holding),
                                                stageIs (eg2Stage, Eg2Stage::Idle)),
                                        stageIs (eg2Stage, Eg2Stage::Release));
            eg2Stage = selI (toRelease, stage (Eg2Stage::Release), eg2Stage);

            const V attack = stageIs (eg2Stage, Eg2Stage::Attack);
            const V decay = stageIs (eg2Stage, Eg2Stage::Decay);
            const V sustain = stageIs (eg2Stage, Eg2Stage::Sustain);
            const V release = stageIs (eg2Stage, Eg2Stage::Release);
            // Decay moves toward the sustain level and enters Sustain within 1e-4 of it. In
            // Sustain the level follows the knob by 0.001 of the gap per sample: sustain 0.5 and
            // level 0.6 give 0.5999.
            const V att = eg2AttackStep * (splat (1.25f) - eg2Level) + eg2Level;
            const V attDone = ge (att, one);
            const V dec = eg2DecayStep * (eg2Sustain - eg2Level) + eg2Level;
            const V decDone = lt (fabsLanes (dec - eg2Sustain), splat (0.0001f));
            const V sus = (eg2Sustain - eg2Level) * splat (0.001f) + eg2Level;
            const V rel = eg2Level - eg2ReleaseStep * eg2Level;
            const V relDone = notGe (rel, splat (0.00001f));
            eg2Level = sel (attack, sel (attDone, one, att),
                            sel (decay, dec, sel (sustain, sus, sel (release, sel (relDone, zero(), rel), eg2Level))));
            VI st = eg2Stage;
            st = selI (both (attack, attDone), stage (Eg2Stage::Decay), st);
            st = selI (both (decay, decDone), stage (Eg2Stage::Sustain), st);
            st = selI (both (release, relDone), stage (Eg2Stage::Idle), st);
            eg2Stage = st;
        }

        // 13. Modulation outputs.
        const V mgTri = mgTriangle * splat (0.5f);
        sig[Jack::mgTriOut] = mgTri;
        // The square output is 1 or 0 here, not ±1.
        sig[Jack::mgSqOut] = sel (gt (mgSquare, zero()), one, zero());
        sig[Jack::eg1Out] = eg1Level;
        sig[Jack::eg1RevOut] = one - eg1Level;
        sig[Jack::eg2RevOut] = negate (eg2Level);

        // 14. Noise.
        {
            // One generator draw per sample per lane; white is the signed value scaled by a fixed
            // factor.
            noiseRng = xorShift (noiseRng);
            const V w = toFloat (noiseRng) * splat (4.656613e-10f);
            white = w;
            V* b = pinkState;
            // Pink noise is built from six leaky integrators of the white value at different
            // rates, plus b[6]. b[6] holds the previous sample's scaled white value: it is read in
            // the sum before it is updated below.
            b[0] = b[0] * splat (0.99886f) + w * splat (0.0555179f);
            b[1] = b[1] * splat (0.99332f) + w * splat (0.0750759f);
            b[2] = b[2] * splat (0.969f) + w * splat (0.153852f);
            b[3] = b[3] * splat (0.8665f) + w * splat (0.3104856f);
            b[4] = b[4] * splat (0.55f) + w * splat (0.5329522f);
            b[5] = b[5] * splat (-0.7616f) - w * splat (0.016898f);
            // The grouping of the sum is kept because float addition is not associative;
            // regrouping would change the bits.
            pink = (b[5] + b[6] + (b[4] + b[3]) + (b[2] + b[0] + b[1])) * splat (0.18f) + w * splat (0.096516f);
            b[6] = w * splat (0.115926f);
            sig[Jack::whiteOut] = white * splat (0.5f);
            sig[Jack::pinkOut] = pink * splat (0.8f);
        }

        // 15. Sample and hold.
        {
            // An unpatched clock reads 1, so without a clock patch the held value never changes.
            const V clock = srcShClock >= 0 ? boundLanes (sig[srcShClock]) : one;
            const V held = srcSh >= 0 ? boundLanes (sig[srcSh]) : zero();
            // A sample is taken when the clock drops below 0.3 while not already low. The low
            // state ends only when the clock rises above 0.5, so values between 0.3 and 0.5 change
            // nothing.
            const V take = andNot (lt (clock, splat (0.3f)), shClockLow);
            shHeld = sel (take, held, shHeld);
            const V letGo = both (shClockLow, gt (clock, splat (0.5f)));
            shClockLow = andNot (either (shClockLow, take), letGo);
            sig[Jack::shOut] = shHeld;
        }

        // 16. Modulation VCA.
        {
            // Unpatched, the control is EG1's level and the input is silent. The control is
            // clamped to [0, 1.2].
            const V control = srcVcaCtrl >= 0 ? boundLanes (sig[srcVcaCtrl]) : eg1Level;
            const V in = srcVca >= 0 ? boundLanes (sig[srcVca]) : zero();
            sig[Jack::vcaOut] = clampLanes (control, zero(), splat (1.2f)) * in;
        }

        // 17. External signal processor.
        {
            // Input precedence: a patched jack, then the host input (one value per sample, shared
            // by all lanes), then silence.
            const V x = srcEsp >= 0 ? boundLanes (sig[srcEsp]) : (input != nullptr ? splat (input[i]) : zero());
            const V a = x * espGain;
            const V absA = fabsLanes (a);
            // The peak follows rises at once and otherwise decays by 0.9999 per sample.
            const V decayedPeak = espPeak * splat (0.9999f);
            espPeak = sel (gt (absA, decayedPeak), absA, decayedPeak);
            // Soft clip 2 tanh(a / 2), which stays near ±2 for large inputs.
            espAmpOut = splat (2.0f) * padeTanhLanes (clampLanes (a * splat (0.5f), splat (-4.97f), splat (4.97f)));

            // Four trapezoidal one-pole stages: v = (x - s) g, low = v + s, s = low + v. The first
            // two subtract low from their input, so they act as high-passes at the low corner; the
            // last two pass low at the high corner. Together they form a band-pass.
            V v = (espAmpOut - espHp1) * gl;
            V low = v + espHp1;
            espHp1 = low + v;
            const V h1 = espAmpOut - low;

            v = (h1 - espHp2) * gl;
            low = v + espHp2;
            espHp2 = low + v;
            const V h2 = h1 - low;

            v = (h2 - espLp1) * gh;
            low = v + espLp1;
            espLp1 = low + v;
            const V l1 = low;

            v = (l1 - espLp2) * gh;
            low = v + espLp2;
            espLp2 = low + v;
            espBpfOut = low;

            const V e = fabsLanes (espAmpOut);
            // The envelope follows the rectified amplitude with the attack coefficient while
            // rising and the release coefficient otherwise. Its output is 1.4 times the envelope,
            // clamped to [0, 1].
            const V c = sel (gt (e, espEnvelope), espAttack, espRelease);
            espEnvelope = (e - espEnvelope) * c + espEnvelope;
            espEnvOut = clampLanes (espEnvelope * splat (1.4f), zero(), one);

            if (fvEnabled)
            {
                // The band-pass output is summed over frames of decimation samples. A lane closes
                // a frame when its count reaches decimation; with decimation 4, every fourth
                // sample does.
                espDecimationSum = espDecimationSum + espBpfOut;
                espDecimationCount = _mm_add_epi32 (espDecimationCount, _mm_set1_epi32 (1));
                const int frameBits = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (
                                          espDecimationCount, _mm_sub_epi32 (espDecimation, _mm_set1_epi32 (1)))))
                                      & laneBits;
                if (frameBits != 0)
                {
                    Lanes4 sum = unpack (espDecimationSum), env = unpack (espEnvelope), hz = unpack (espDetectedHz);
                    LanesI4 count = unpackI (espDecimationCount);
                    for (int l = 0; l < lanes; ++l)
                        if ((frameBits >> l) & 1)
                        {
                            ExternalSignalProcessor& esp = voices[l]->esp;
                            // The frame average goes into the ring buffer. The index wraps by
                            // masking with ringSize - 1, so ringSize must be a power of two.
                            esp.ring[esp.ringWrite] = sum.f[l] / static_cast<float> (esp.decimation);
                            esp.ringWrite = (esp.ringWrite + 1) & (ExternalSignalProcessor::ringSize - 1);
                            ++esp.hopCount;
                            sum.f[l] = 0.0f;
                            count.i[l] = 0;
                            if (esp.hopCount >= ExternalSignalProcessor::hopSize)
                            {
                                esp.hopCount = 0;
                                // Every hopSize frames pitch detection runs, but only while the
                                // envelope exceeds 0.01. The lane's detectedHz is copied into the
                                // voice first and read back afterwards, because detectPitch is a
                                // member of the voice's ESP and works at the decimated rate.
                                if (env.f[l] > 0.01f)
                                {
                                    esp.detectedHz = hz.f[l];
                                    esp.detectPitch (rate / static_cast<float> (esp.decimation));
                                    hz.f[l] = esp.detectedHz;
                                }
                            }
                        }
                    espDecimationSum = pack (sum);
                    espDecimationCount = packI (count);
                    espDetectedHz = pack (hz);
                }
            }

            // The target pitch CV is linear in the detected frequency, with espCv adding to a
            // fixed slope; a trapezoidal one-pole smooths it.
            const V target = espDetectedHz * espCv * splat (0.0045867069f) + espDetectedHz * splat (0.0015289023f);
            const V fv = (target - espFvState) * espFvCoefficient;
            espFvOut = fv + espFvState;
            espFvState = espFvOut + fv;

            // Hysteresis: the trigger switches on above espOnLevel and off below espOffLevel.
            // espTrigOut is 0 while it is on and 1 while it is off.
            const V turnOn = andNot (gt (espEnvOut, espOnLevel), espTriggerOn);
            const V turnOff = both (espTriggerOn, lt (espEnvOut, espOffLevel));
            espTriggerOn = either (andNot (espTriggerOn, turnOff), turnOn);
            espTrigOut = sel (espTriggerOn, zero(), one);

            sig[Jack::espAmpOut] = espAmpOut;
            sig[Jack::espBpfOut] = espBpfOut;
            sig[Jack::espFvOut] = espFvOut;
            sig[Jack::espEnvOut] = espEnvOut;
            sig[Jack::espTrigOut] = espTrigOut;
        }

        // 18. Pitch.
        const V cv1 = srcVco12Cv >= 0 ? boundLanes (sig[srcVco12Cv]) : kbdCv;
        // Unpatched defaults: VCO1 follows the keyboard CV, VCO2 follows VCO1's CV, the total
        // modulation is the MG triangle and the frequency modulation source is EG1's level.
        const V cv2 = srcVco2Cv >= 0 ? boundLanes (sig[srcVco2Cv]) : cv1;
        const V total = srcTotal >= 0 ? boundLanes (sig[srcTotal]) : mgTri;
        const V freq = srcFreq >= 0 ? boundLanes (sig[srcFreq]) : eg1Level;
        const V fm = freq * fmEg1Depth + total * fmMgDepth;

        // Two draws per sample from one drift generator: d2 continues from d1, and the state keeps
        // d2.
        const VI d1 = xorShift (driftRng);
        const VI d2 = xorShift (d1);
        driftRng = d2;
        // Each draw is smoothed by a trapezoidal one-pole into a slow random drift.
        V v = (toFloat (d1) * splat (2.7939677e-9f) - driftLowpass1) * driftCoefficient1;
        const V y1 = v + driftLowpass1;
        driftLowpass1 = y1 + v;
        v = (toFloat (d2) * splat (2.7939677e-9f) - driftLowpass2) * driftCoefficient2;
        const V y2 = v + driftLowpass2;
        driftLowpass2 = y2 + v;

        // The exponent in octaves is clamped to ±126 so exp2PolyLanes stays within normal floats.
        // VCO2's terms are added in a different order from VCO1's, matching each scalar
        // expression.
        const V e1 = clampLanes ((driftOffset1 * splat (0.003f) + y1 * splat (0.01f)) * drift + fm + detune, splat (-126.0f),
                                 splat (126.0f));
        const V e2 = clampLanes ((y2 * splat (0.01f) + driftOffset2 * splat (0.004f)) * drift + fm + detune, splat (-126.0f),
                                 splat (126.0f));
        const V hz1 = cv1 * splat (163.516f);
        const V hz2 = cv2 * splat (163.516f);
        // Negative and NaN base frequencies become 0, because the comparison is false for them.
        const V f1 = exp2PolyLanes (e1) * (sel (gt (hz1, zero()), hz1, zero()) * m1);
        const V f2 = exp2PolyLanes (e2) * (sel (gt (hz2, zero()), hz2, zero()) * m2);
        // The frequency is held to frequencyLimit, then the increment in cycles per sample is
        // clamped to [0, 0.45].
        vco1Increment = clampLanes (sel (lt (frequencyLimit, f1), frequencyLimit, f1) / rateLanes, zero(), splat (0.45f));
        vco2Increment = clampLanes (sel (lt (frequencyLimit, f2), frequencyLimit, f2) / rateLanes, zero(), splat (0.45f));

        // 19. Gate-on events.
        const int pendingBits = bits (gateOnPending) & laneBits;
        // Pending gate-on events are written here so they carry this sample's VCO1 frequency.
        // Values above FLT_MAX, including infinity and NaN, are stored as FLT_MAX.
        if (pendingBits != 0)
        {
            const Lanes4 f = unpack (f1);
            for (int l = 0; l < lanes; ++l)
                if ((pendingBits >> l) & 1)
                    if (eventCount[l] < maxGateEvents)
                        voices[l]->events[eventCount[l]++] = { i, true, f.f[l] <= FLT_MAX ? f.f[l] : FLT_MAX };
            gateOnPending = zero();
        }

        // 20, 21. Oscillators.
        V o1;
        {
            const V d = vco1Increment;
            const V t2 = d + d;
            // When pw is narrower than two increments, the pulse is drawn at width 2 d and scaled
            // by gain = pw / (2 d). Adding gain - 1 keeps its low level at -1: with d = 0.01 and
            // pw = 0.01, the gain is 0.5 and the high level is 0. vco1Pulse is computed every
            // sample whatever wave1 is, because VCO2's last wave uses it.
            const V gain = sel (ge (pw, t2), one, pw / t2);
            vco1Pulse = blepPulseLanes (vco1Phase, d, sel (gt (t2, pw), t2, pw)) * gain + (gain - one);

            // Wave 0 or below is a triangle built from |p - 0.5|, with polyBLAMP corrections at
            // its corners, p = 0 and p = 0.5. q shifts the phase by half a cycle so the second
            // corner is also seen at 0.
            if (wave1 <= 0)
            {
                const V p = vco1Phase;
                const V d4 = splat (4.0f) * d;
                const V half = splat (0.5f);
                V a = sel (ge (p, half), p - half, half - p) * splat (4.0f) - one;
                a = a - polyBlampLanes (p, d) * d4;
                const V q = sel (ge (p, half), p - half, p + half);
                o1 = polyBlampLanes (q, d) * d4 + a;
            }
            else if (wave1 == 1)
            {
                o1 = blepSawLanes (vco1Phase, d);
            }
            else if (wave1 == 2)
            {
                V w = sel (gt (pw, t2), pw, t2);
                w = sel (lt (w, one - t2), w, one - t2);
                // Wave 2 removes the pulse's mean, 2 w - 1, and applies the narrow-width gain.
                // Wave 3 and above replaces VCO1 with noise from its own generator.
                o1 = (blepPulseLanes (vco1Phase, d, w) - (splat (2.0f) * w - one)) * gain;
            }
            else
            {
                vco1NoiseRng = xorShift (vco1NoiseRng);
                o1 = toFloat (vco1NoiseRng) * splat (3.958121e-10f);
            }
            // The phase advances after the output, with the increment computed this sample. One
            // subtraction is enough to wrap it, because the increment is at most 0.45.
            const V p = vco1Phase + vco1Increment;
            vco1Phase = sel (ge (p, one), p - one, p);
        }
        V o2;
        {
            const V d = vco2Increment;
            const V t2 = d + d;
            // VCO2's waves: 0 or below is the saw. 1 and 2 are pulses whose width is floored at
            // 0.5 and 0.12, kept at least 2 d from both ends, and offset by their mean 2 w - 1, so
            // w = 0.5 gives no offset. 3 and above is a square times VCO1's pulse, negated.
            if (wave2 <= 0)
            {
                o2 = blepSawLanes (vco2Phase, d);
            }
            else if (wave2 == 1)
            {
                V w = sel (gt (t2, splat (0.5f)), t2, splat (0.5f));
                w = sel (lt (one - t2, w), one - t2, w);
                o2 = blepPulseLanes (vco2Phase, d, w) - (splat (2.0f) * w - one);
            }
            else if (wave2 == 2)
            {
                V w = sel (gt (t2, splat (0.12f)), t2, splat (0.12f));
                w = sel (lt (w, one - t2), w, one - t2);
                o2 = blepPulseLanes (vco2Phase, d, w) - (splat (2.0f) * w - one);
            }
            else
            {
                o2 = negate (blepPulseLanes (vco2Phase, d, splat (0.5f)) * vco1Pulse);
            }
            const V p = vco2Phase + vco2Increment;
            vco2Phase = sel (ge (p, one), p - one, p);
        }

        // 22. Mixer.
        const V ext = srcExtSig >= 0 ? boundLanes (sig[srcExtSig]) : zero();
        // The mixer's grouping is kept for the bit-for-bit match; hiss is the white noise.
        const V mixed = (o1 * level1 + o2 * level2) + (hissGain * white + ext);

        // 23. Cutoffs and the two filters.
        const V hMod = srcHpfCut >= 0 ? boundLanes (sig[srcHpfCut]) : eg2Level;
        // Both cutoff modulations default to EG2. The exponents are clamped to [3, 16], about 8 Hz
        // to 65536 Hz, before the filter's own limit applies.
        const V lMod = srcLpfCut >= 0 ? boundLanes (sig[srcLpfCut]) : eg2Level;
        const V hpfHz = exp2PolyLanes (clampLanes (total * hpfModMg + hpfBase + hMod * hpfModEg2, splat (3.0f), splat (16.0f)));
        const V lpfHz = exp2PolyLanes (clampLanes (total * lpfModMg + lpfBase + lMod * lpfModEg2, splat (3.0f), splat (16.0f)));
        const V gainCv = srcGain >= 0 ? boundLanes (sig[srcGain]) : zero();
        // The VCA gain is the gain CV plus EG2's level, clamped to [0, 1].
        const V vcaGain = clampLanes (gainCv + eg2Level, zero(), one);

        // The voice filters keep their state in lanes for the whole block instead of going through
        // runFilterLanes.
        V y = filterLanesStep<1, Rev1> (hpf, mixed, hpfHz, hpKPeak, filterLimit, rateLanes, laneMask);
        y = filterLanesStep<0, Rev1> (lpf, y, lpfHz, lpKPeak, filterLimit, rateLanes, laneMask);

        // 24. Voice VCA, DC blocker, volume and the mix, in voice order.
        {
            const V a = vcaGain * y;
            // DC blocker: the new output is the input step a - dcIn plus the decayed previous
            // output. A lane whose output or scaled output is not finite outputs 0 and restarts
            // the blocker from zero states.
            V o = dcOut * dcCoefficient + (a - dcIn);
            V out = o * outputGain;
            const V finite = both (_mm_cmpeq_ps (o - o, zero()), _mm_cmpeq_ps (out - out, zero()));
            o = both (finite, o);
            out = both (finite, out);
            dcIn = both (finite, a);
            dcOut = o;
            sig[Jack::signalOut] = out;
            sig[Jack::phonesOut] = out;

            // Lanes are added to the mix one voice after another, the order in which scalar voices
            // add their samples, so the sums round the same way.
            const Lanes4 left = unpack (out * panLeft), right = unpack (out * panRight);
            float ml = mixLeft[i], mr = mixRight[i];
            for (int l = 0; l < lanes; ++l)
            {
                ml += left.f[l];
                mr += right.f[l];
            }
            mixLeft[i] = ml;
            mixRight[i] = mr;
        }
    }

    // ---- Lanes back into the voices ----
    const auto scatter = [lanes, voices] (V x, auto set) {
        const Lanes4 u = unpack (x);
        for (int l = 0; l < lanes; ++l)
            set (*voices[l], u.f[l]);
    };
    const auto scatterI = [lanes, voices] (VI x, auto set) {
        const LanesI4 u = unpackI (x);
        for (int l = 0; l < lanes; ++l)
            set (*voices[l], u.i[l]);
    };
    const auto scatterMask = [lanes, voices] (V x, auto set) {
        const int b = bits (x);
        for (int l = 0; l < lanes; ++l)
            set (*voices[l], ((b >> l) & 1) != 0);
    };

    // Only the first lanes voices are written back; results in unused lanes are discarded.
    for (int j = 0; j < numJacks; ++j)
        scatter (sig[j], [j] (Voice& v, float x) { v.signals[j] = x; });
    scatter (pitchGlide, [] (Voice& v, float x) { v.pitchGlide = x; });
    scatterMask (retrigger, [] (Voice& v, bool x) { v.retrigger = x; });
    scatterMask (kbdTrigLow, [] (Voice& v, bool x) { v.kbdTrigLow = x; });
    scatterMask (eg1TrigLow, [] (Voice& v, bool x) { v.eg1TrigLow = x; });
    scatterMask (prevGate, [] (Voice& v, bool x) { v.prevGate = x; });
    scatterMask (prevTrigger, [] (Voice& v, bool x) { v.prevEg1Trigger = x; });
    scatterMask (gateOnPending, [] (Voice& v, bool x) { v.gateOnPending = x; });
    scatterI (eg1Stage, [] (Voice& v, int x) { v.eg1Stage = x; });
    scatter (eg1Level, [] (Voice& v, float x) { v.eg1Level = x; });
    scatterI (eg2Stage, [] (Voice& v, int x) { v.eg2Stage = x; });
    scatter (eg2Level, [] (Voice& v, float x) { v.eg2Level = x; });
    scatterMask (eg2GateOpen, [] (Voice& v, bool x) { v.eg2GateOpen = x; });
    // Countdowns and event counts are stored per voice; the events themselves were written into
    // the voices during the loop.
    for (int l = 0; l < lanes; ++l)
    {
        voices[l]->eg1DelayLeft = eg1DelayLeft[l];
        voices[l]->eg2HoldLeft = eg2HoldLeft[l];
        voices[l]->eventCount = eventCount[l];
    }
    scatter (mgPhase, [] (Voice& v, float x) { v.mgPhase = x; });
    scatter (mgTriangle, [] (Voice& v, float x) { v.mgTriangle = x; });
    scatter (mgSquare, [] (Voice& v, float x) { v.mgSquare = x; });
    scatterI (noiseRng, [] (Voice& v, int x) { v.noiseRng = (uint32_t) x; });
    for (int b = 0; b < 7; ++b)
        scatter (pinkState[b], [b] (Voice& v, float x) { v.pinkState[b] = x; });
    scatter (white, [] (Voice& v, float x) { v.white = x; });
    scatter (pink, [] (Voice& v, float x) { v.pink = x; });
    scatter (shHeld, [] (Voice& v, float x) { v.shHeld = x; });
    scatterMask (shClockLow, [] (Voice& v, bool x) { v.shClockLow = x; });

    scatter (espHp1, [] (Voice& v, float x) { v.esp.hp1State = x; });
    scatter (espHp2, [] (Voice& v, float x) { v.esp.hp2State = x; });
    scatter (espLp1, [] (Voice& v, float x) { v.esp.lp1State = x; });
    scatter (espLp2, [] (Voice& v, float x) { v.esp.lp2State = x; });
    scatter (espEnvelope, [] (Voice& v, float x) { v.esp.envelopeState = x; });
    scatter (espFvState, [] (Voice& v, float x) { v.esp.fvState = x; });
    scatter (espDetectedHz, [] (Voice& v, float x) { v.esp.detectedHz = x; });
    scatterMask (espTriggerOn, [] (Voice& v, bool x) { v.esp.triggerOn = x; });
    scatter (espAmpOut, [] (Voice& v, float x) { v.esp.ampOut = x; });
    scatter (espBpfOut, [] (Voice& v, float x) { v.esp.bpfOut = x; });
    scatter (espEnvOut, [] (Voice& v, float x) { v.esp.envOut = x; });
    scatter (espFvOut, [] (Voice& v, float x) { v.esp.fvOut = x; });
    scatter (espTrigOut, [] (Voice& v, float x) { v.esp.trigOut = x; });
    scatter (espPeak, [] (Voice& v, float x) { v.esp.inputPeak = x; });
    scatter (espDecimationSum, [] (Voice& v, float x) { v.esp.decimationSum = x; });
    scatterI (espDecimationCount, [] (Voice& v, int x) { v.esp.decimationCount = x; });
    // The ESP filter gains are stored only when the block rendered a sample, so an empty block
    // leaves them as they were.
    if (numSamples > 0)
        for (int l = 0; l < lanes; ++l)
        {
            voices[l]->esp.hp1Coefficient = voices[l]->esp.hp2Coefficient = espGl;
            voices[l]->esp.lp1Coefficient = voices[l]->esp.lp2Coefficient = espGh;
        }

    scatterI (driftRng, [] (Voice& v, int x) { v.driftRng = (uint32_t) x; });
    scatter (driftLowpass1, [] (Voice& v, float x) { v.driftLowpass1 = x; });
    scatter (driftLowpass2, [] (Voice& v, float x) { v.driftLowpass2 = x; });

    scatter (vco1Phase, [] (Voice& v, float x) { v.vco1.phase = x; });
    scatter (vco1Increment, [] (Voice& v, float x) { v.vco1.increment = x; });
    scatter (vco2Phase, [] (Voice& v, float x) { v.vco2.phase = x; });
    scatter (vco2Increment, [] (Voice& v, float x) { v.vco2.increment = x; });
    scatter (vco1Pulse, [] (Voice& v, float x) { v.vco1Pulse = x; });
    scatterI (vco1NoiseRng, [] (Voice& v, int x) { v.vco1NoiseRng = (uint32_t) x; });

    VoiceFilter* hpFilters[4];
    VoiceFilter* lpFilters[4];
    for (int l = 0; l < lanes; ++l)
    {
        hpFilters[l] = &voices[l]->hpf;
        lpFilters[l] = &voices[l]->lpf;
    }
    storeFilters (hpf, hpFilters, lanes);
    storeFilters (lpf, lpFilters, lanes);

    scatter (dcIn, [] (Voice& v, float x) { v.dcIn = x; });
    scatter (dcOut, [] (Voice& v, float x) { v.dcOut = x; });
}
} // namespace

// Renders voices that share knobs, routing and settings. Two to four voices with the same rate and
// filter modes go through the lanes; otherwise each voice renders on its own. In the lanes case
// setupRender runs for every voice first and finishRender for every voice after, around the block.
void Voice::renderLanes (Voice* const* voices, int lanes, float* mixLeft, float* mixRight, const float* input,
                         int numSamples, const float* knobs, const int8_t* routing, const EngineSettings& settings,
                         float bendSemitones) noexcept
{
    if (lanes <= 0)
        return;
    // One voice alone is faster in scalar code.
    if (lanes == 1 || lanes > 4 || ! sameLayout (voices, lanes))
    {
        for (int l = 0; l < lanes; ++l)
            voices[l]->render (mixLeft, mixRight, input, numSamples, knobs, routing, settings, bendSemitones);
        return;
    }

    for (int l = 0; l < lanes; ++l)
        voices[l]->setupRender (knobs, routing, settings, bendSemitones);

    // Voice 0's hpf revision chooses the filter template for every lane.
    if (voices[0]->hpf.revision == 1)
        renderVoiceLanes<true> (voices, lanes, mixLeft, mixRight, input, numSamples);
    else
        renderVoiceLanes<false> (voices, lanes, mixLeft, mixRight, input, numSamples);

    for (int l = 0; l < lanes; ++l)
        voices[l]->finishRender();
}

#else // no SSE2: voice by voice

// Without SSE2, each voice's two filters run in scalar code over the same interleaved layout, lane
// l at index 4 i + l.
void renderFilterLanes (Voice* const* voices, int lanes, float* io, const float* hpfHz, const float* lpfHz,
                        float hpfPeak, float lpfPeak, float rate, int numSamples) noexcept
{
    for (int l = 0; l < lanes && l < 4; ++l)
        for (int i = 0; i < numSamples; ++i)
        {
            float& x = io[4 * i + l];
            x = voices[l]->lpf.process (voices[l]->hpf.process (x, hpfHz[4 * i + l], hpfPeak, rate),
                                        lpfHz[4 * i + l], lpfPeak, rate);
        }
}

// Without SSE2, every voice renders on its own and adds into the same mix.
void Voice::renderLanes (Voice* const* voices, int lanes, float* mixLeft, float* mixRight, const float* input,
                         int numSamples, const float* knobs, const int8_t* routing, const EngineSettings& settings,
                         float bendSemitones) noexcept
{
    for (int l = 0; l < lanes; ++l)
        voices[l]->render (mixLeft, mixRight, input, numSamples, knobs, routing, settings, bendSemitones);
}

#endif
