// The voices sixteen at a time in AVX-512 lanes. This file alone is built with -mavx512f; everything
// it instantiates is keyed on the AVX-512 batch types, so nothing in it can stand in for baseline
// code.

#include "VoiceKernel.h"

void renderVoicesAvx512 (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                         int numSamples) noexcept
{
    renderGroupsIn<SimdLanes<xsimd::avx512f>> (voices, count, mixLeft, mixRight, input, numSamples);
}
