// The voices eight at a time in AVX2 lanes. This file alone is built with -mavx2; everything it
// instantiates is keyed on the AVX2 batch types, so nothing in it can stand in for baseline code.

#include "VoiceKernel.h"

void renderVoicesAvx2 (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                       int numSamples) noexcept
{
    renderVoicesIn<SimdLanes<xsimd::avx2>> (voices, count, mixLeft, mixRight, input, numSamples);
}
