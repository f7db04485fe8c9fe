// The voices eight at a time in AVX2 lanes, and a last group of four or fewer in SSE4.2 lanes
// (VEX-encoded here), which does half the work of eight lanes; twelve voices run both groups in
// one sample loop. This file alone is built with -mavx2; everything it instantiates is keyed on
// the AVX2 or the SSE4.2 batch types, which no baseline code uses, so nothing in it can stand in
// for baseline code.

#include "VoiceKernel.h"

void renderVoicesAvx2 (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                       int numSamples) noexcept
{
    using Wide = SimdLanes<xsimd::avx2>;
    using Narrow = SimdLanes<xsimd::sse4_2>;
    // Nine to twelve voices, where no input reads their output, run both groups in one sample loop.
    if (count > Wide::width && count <= Wide::width + Narrow::width && ! voices[0]->setup.outputFedBack
        && numSamples > 0)
    {
        renderTwoGroupsIn<Wide, Narrow> (voices, count, mixLeft, mixRight, input, numSamples);
        return;
    }
    for (int start = 0; start < count; start += Wide::width)
    {
        const int n = std::min (Wide::width, count - start);
        // Eight-lane arithmetic costs twice four-lane arithmetic on some processors, so a last
        // group of four or fewer runs in four lanes.
        if (n <= Narrow::width)
            renderVoicesIn<Narrow> (voices + start, n, mixLeft, mixRight, input, numSamples);
        else
            renderVoicesIn<Wide> (voices + start, n, mixLeft, mixRight, input, numSamples);
    }
}
