// The voices eight at a time in AVX2 lanes, and a last group of four or fewer in SSE4.2 lanes
// (VEX-encoded here), which does half the work of eight lanes; twelve voices run both groups in
// one sample loop. This file alone is built with -mavx2; everything it instantiates is keyed on
// the AVX2 or the SSE4.2 batch types, which no baseline code uses, so nothing in it can stand in
// for baseline code.

#include "VoiceKernel.h"

void renderVoicesAvx2 (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                       int numSamples) noexcept
{
    renderVoicesIn<SimdLanes<xsimd::avx2>> (voices, count, mixLeft, mixRight, input, numSamples);
}

void renderVoicesAvx2Narrow (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                             int numSamples) noexcept
{
    renderVoicesIn<SimdLanes<xsimd::sse4_2>> (voices, count, mixLeft, mixRight, input, numSamples);
}

void renderVoicesAvx2TwoGroups (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                                int numSamples) noexcept
{
    renderTwoGroupsIn<SimdLanes<xsimd::avx2>, SimdLanes<xsimd::sse4_2>> (voices, count, mixLeft, mixRight, input,
                                                                          numSamples);
}
