#pragma once
// Flushes denormal numbers to zero (FTZ and DAZ) for the life of the object, as the audio callback
// does, and puts the previous mode back afterwards. For code that runs the blocks outside the
// processor: tests, benchmarks and tools.

#include <pmmintrin.h>
#include <xmmintrin.h>

class ScopedDenormalMode
{
public:
    explicit ScopedDenormalMode (bool flush = true) : saved (_mm_getcsr())
    {
        _MM_SET_FLUSH_ZERO_MODE (flush ? _MM_FLUSH_ZERO_ON : _MM_FLUSH_ZERO_OFF);
        _MM_SET_DENORMALS_ZERO_MODE (flush ? _MM_DENORMALS_ZERO_ON : _MM_DENORMALS_ZERO_OFF);
    }
    ~ScopedDenormalMode() { _mm_setcsr (saved); }

    ScopedDenormalMode (const ScopedDenormalMode&) = delete;
    ScopedDenormalMode& operator= (const ScopedDenormalMode&) = delete;

private:
    unsigned int saved;
};
