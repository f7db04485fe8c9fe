#pragma once
// Flushes denormal numbers to zero (FTZ and DAZ) for the life of the object, as the audio callback
// does, and puts the previous mode back afterwards. For code that runs the blocks outside the
// processor: tests and benchmarks.

#include <pmmintrin.h>
#include <xmmintrin.h>

class ScopedDenormalMode
{
public:
    explicit ScopedDenormalMode (bool flush = true) : saved (_mm_getcsr())
    {
        // The two mode bits set or cleared in one step, as unsigned bits of the control word.
        constexpr auto modeBits = (unsigned int) (_MM_FLUSH_ZERO_MASK | _MM_DENORMALS_ZERO_MASK);
        _mm_setcsr (flush ? (saved | modeBits) : (saved & ~modeBits));
    }
    ~ScopedDenormalMode() { _mm_setcsr (saved); }

    ScopedDenormalMode (const ScopedDenormalMode&) = delete;
    ScopedDenormalMode& operator= (const ScopedDenormalMode&) = delete;

private:
    unsigned int saved;
};
