#pragma once
// The lane types the voice is written over: plain scalars for one voice, or xsimd batches that
// hold one voice per lane (4 with SSE2, 8 with AVX2, 16 with AVX-512).
//
// Every helper here performs, lane by lane, exactly the IEEE operation its scalar form performs,
// so that code written once over a lane type gives the same bits at every width:
//   lesser (a, b)  is  a < b ? a : b   (minps: the second operand when either is NaN)
//   greater (a, b) is  a > b ? a : b   (maxps: likewise)
//   pick (m, a, b) is  m ? a : b       (a blend where the width has one)
//   negate (x)     is  -x              (the sign bit flipped)
// Masks compare with differs (xsimd's != and ^ on masks are not the same at every width).
//
// Code compiled for a wider instruction set instantiates these only with its own batch types,
// whose names carry the instruction set: no copy built for AVX can stand in for a baseline one.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include <xsimd/xsimd.hpp>

// Forces a helper inline where the compiler would rather call it once per sample.
#if defined(__GNUC__)
#define MORVANE_LANES_INLINE __attribute__ ((always_inline))
#else
#define MORVANE_LANES_INLINE
#endif

// One voice: the lane types are the scalars themselves.
struct ScalarLanes
{
    using F = float;
    using I = int32_t;
    using U = uint32_t;
    using M = bool;
    static constexpr int width = 1;
};

// One voice per lane of instruction set A.
template <class A>
struct SimdLanes
{
    using F = xsimd::batch<float, A>;
    using I = xsimd::batch<int32_t, A>;
    using U = xsimd::batch<uint32_t, A>;
    using M = xsimd::batch_bool<float, A>;
    static constexpr int width = (int) F::size;
};

// ---- Scalars -------------------------------------------------------------------------------------

inline float pick (bool m, float a, float b) noexcept { return m ? a : b; }
inline int32_t pick (bool m, int32_t a, int32_t b) noexcept { return m ? a : b; }
inline uint32_t pick (bool m, uint32_t a, uint32_t b) noexcept { return m ? a : b; }
inline float lesser (float a, float b) noexcept { return a < b ? a : b; }
inline float greater (float a, float b) noexcept { return a > b ? a : b; }
inline float magnitude (float x) noexcept { return __builtin_fabsf (x); }
inline float negate (float x) noexcept { return -x; }
inline bool anyLane (bool m) noexcept { return m; }
inline bool differs (bool a, bool b) noexcept { return a != b; }
inline float toFloat (int32_t x) noexcept { return (float) x; }
inline float toFloat (uint32_t x) noexcept { return (float) (int32_t) x; } // the bits read as signed
// Truncation towards zero; NaN and values out of range give INT32_MIN, as the vector conversion does.
inline int32_t truncateToInt (float x) noexcept { return _mm_cvttss_si32 (_mm_set_ss (x)); }
// 2^n built in the exponent field, for n from -126 to 127.
inline float powerOfTwo (int32_t n) noexcept
{
    const uint32_t bits = (uint32_t) (n + 127) << 23;
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}
inline int laneBits (bool m) noexcept { return m ? 1 : 0; }
inline bool sameBitsInEveryLane (float a, float b) noexcept
{
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}

// ---- Batches -------------------------------------------------------------------------------------

template <class A, class T>
inline xsimd::batch<T, A> pick (xsimd::batch_bool<float, A> m, xsimd::batch<T, A> a, xsimd::batch<T, A> b) noexcept
{
    if constexpr (std::is_same<T, float>::value)
        return xsimd::select (m, a, b);
    else
        return xsimd::bitwise_cast<xsimd::batch<T, A>> (xsimd::select (
            m, xsimd::bitwise_cast<xsimd::batch<float, A>> (a), xsimd::bitwise_cast<xsimd::batch<float, A>> (b)));
}
template <class A>
inline xsimd::batch<float, A> lesser (xsimd::batch<float, A> a, xsimd::batch<float, A> b) noexcept
{
    return xsimd::min (a, b); // minps a, b
}
template <class A>
inline xsimd::batch<float, A> greater (xsimd::batch<float, A> a, xsimd::batch<float, A> b) noexcept
{
    return xsimd::max (a, b); // maxps a, b
}
template <class A>
inline xsimd::batch<float, A> magnitude (xsimd::batch<float, A> x) noexcept
{
    return xsimd::abs (x);
}
// The sign bit flipped, as -x does (not 0 - x, which makes -0 of 0 and keeps a NaN's sign).
template <class A>
inline xsimd::batch<float, A> negate (xsimd::batch<float, A> x) noexcept
{
    return x ^ xsimd::batch<float, A> (-0.0f);
}
template <class A>
inline bool anyLane (xsimd::batch_bool<float, A> m) noexcept
{
    return xsimd::any (m);
}
template <class A>
inline xsimd::batch<float, A> toFloat (xsimd::batch<int32_t, A> x) noexcept
{
    return xsimd::batch_cast<float> (x);
}
template <class A>
inline xsimd::batch<float, A> toFloat (xsimd::batch<uint32_t, A> x) noexcept
{
    return xsimd::batch_cast<float> (xsimd::bitwise_cast<xsimd::batch<int32_t, A>> (x));
}
template <class A>
inline xsimd::batch<int32_t, A> truncateToInt (xsimd::batch<float, A> x) noexcept
{
    return xsimd::batch_cast<int32_t> (x);
}
template <class A>
inline xsimd::batch<float, A> powerOfTwo (xsimd::batch<int32_t, A> n) noexcept
{
    return xsimd::bitwise_cast<xsimd::batch<float, A>> ((n + 127) << 23);
}

// Whether two batches hold the same bits in every lane (NaNs and signed zeros told apart).
template <class A>
inline bool sameBitsInEveryLane (xsimd::batch<float, A> a, xsimd::batch<float, A> b) noexcept
{
    using I = xsimd::batch<int32_t, A>;
    return xsimd::all (xsimd::bitwise_cast<I> (a) == xsimd::bitwise_cast<I> (b));
}

// Bit l set where lane l of the mask is.
template <class A>
inline int laneBits (xsimd::batch_bool<float, A> m) noexcept
{
    using R = typename xsimd::batch_bool<float, A>::register_type;
    if constexpr (sizeof (R) <= 8) // AVX-512: a mask register
        return (int) (R) m;
    else if constexpr (sizeof (R) == 16)
        return _mm_movemask_ps (m);
    else
        return _mm256_movemask_ps (m);
}

// pick (m, a(), b()), computing a side only where some lane needs it: for one voice a branch,
// for a batch whose lanes agree one side alone.
template <class M, class A, class B>
inline auto pickLazily (M m, A&& a, B&& b) noexcept
{
    if (! anyLane (m))
        return b();
    if (! anyLane (! m))
        return a();
    return pick (m, a(), b());
}

// Where exactly one of two masks is set.
template <class M>
inline M differs (M a, M b) noexcept
{
    return (a || b) && ! (a && b);
}

// ---- Two values of one voice side by side -------------------------------------------------------

// Two of one voice's values in lanes 0 and 1 of an SSE vector (lanes 2 and 3 idle), for two
// independent chains of its arithmetic that then run as one.
using PairLanes = SimdLanes<xsimd::sse2>;

// x in lane 0 and y in lane 1.
MORVANE_LANES_INLINE inline PairLanes::F pairOf (float x, float y) noexcept
{
    return _mm_unpacklo_ps (_mm_set_ss (x), _mm_set_ss (y));
}
// x in lane 0 and lane 0 of p in lane 1: one chain's next value beside the other chain's input
// that the first chain has just given.
MORVANE_LANES_INLINE inline PairLanes::F pairBeside (float x, PairLanes::F p) noexcept
{
    return _mm_unpacklo_ps (_mm_set_ss (x), p);
}
MORVANE_LANES_INLINE inline PairLanes::M pairMask (bool x, bool y) noexcept
{
    return _mm_castsi128_ps (_mm_setr_epi32 (x ? -1 : 0, y ? -1 : 0, 0, 0));
}
MORVANE_LANES_INLINE inline float secondOfPair (PairLanes::F p) noexcept
{
    return _mm_cvtss_f32 (_mm_shuffle_ps (p, p, 1));
}

// ---- Moving lanes in and out ----------------------------------------------------------------------

// The lanes of one value as an array, for the rare paths that run lane by lane.
template <class T>
struct LaneArray
{
    using Element = T;
    static constexpr int size = 1;
    T v[1];
    explicit LaneArray (T x) noexcept { v[0] = x; }
    T& operator[] (int) noexcept { return v[0]; }
    T get() const noexcept { return v[0]; }
};

template <class T, class A>
struct LaneArray<xsimd::batch<T, A>>
{
    using Element = T;
    static constexpr int size = (int) xsimd::batch<T, A>::size;
    alignas (A::alignment()) T v[(std::size_t) size];
    explicit LaneArray (xsimd::batch<T, A> x) noexcept { x.store_aligned (v); }
    T& operator[] (int l) noexcept { return v[l]; }
    xsimd::batch<T, A> get() const noexcept { return xsimd::batch<T, A>::load_aligned (v); }
};

// Lane states: structs whose members are all lane values (or arrays or structs of them), made for
// ScalarLanes and for SimdLanes. Made for ScalarLanes such a struct is a run of 4-byte words;
// made for SimdLanes the same run with every word widened to a batch, so moving voices into lanes
// is a transposition that needs no list of the members.
template <template <class> class State, class L>
inline void gatherLanes (State<L>& lanes, const State<ScalarLanes>* const* voices, int count) noexcept
{
    constexpr int width = L::width;
    constexpr int words = (int) (sizeof (State<ScalarLanes>) / 4);
    static_assert (sizeof (State<ScalarLanes>) % 4 == 0 && sizeof (State<L>) == sizeof (State<ScalarLanes>) * width,
                   "a lane state holds 4-byte lane values only");
    unsigned char* out = reinterpret_cast<unsigned char*> (&lanes);
    for (int l = 0; l < width; ++l)
    {
        const unsigned char* in = reinterpret_cast<const unsigned char*> (voices[l < count ? l : 0]);
        for (int w = 0; w < words; ++w)
            std::memcpy (out + (w * width + l) * 4, in + w * 4, 4);
    }
}

template <template <class> class State, class L>
inline void scatterLanes (const State<L>& lanes, State<ScalarLanes>* const* voices, int count) noexcept
{
    constexpr int width = L::width;
    constexpr int words = (int) (sizeof (State<ScalarLanes>) / 4);
    static_assert (sizeof (State<L>) == sizeof (State<ScalarLanes>) * width,
                   "a lane state holds 4-byte lane values only");
    const unsigned char* in = reinterpret_cast<const unsigned char*> (&lanes);
    for (int l = 0; l < count; ++l)
    {
        unsigned char* out = reinterpret_cast<unsigned char*> (voices[l]);
        for (int w = 0; w < words; ++w)
            std::memcpy (out + w * 4, in + (w * width + l) * 4, 4);
    }
}

// Runs fn (l) for every lane l below `count` where the mask is set: the way into the rare paths
// that differ from voice to voice.
template <class M, class Fn>
inline void forEachLane (M mask, int count, Fn&& fn) noexcept
{
    int bits = laneBits (mask) & ((1 << count) - 1);
    while (bits != 0)
    {
        fn (__builtin_ctz ((unsigned) bits));
        bits &= bits - 1;
    }
}
