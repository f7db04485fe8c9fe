// Voices rendered one by one or side by side in SIMD lanes, with the width chosen once at start-up
// from what the processor has. This file is built for the baseline instruction set: the single
// voice and the SSE2 lanes; VoiceRenderAvx2.cpp and VoiceRenderAvx512.cpp hold the wider ones.

#include "VoiceKernel.h"

#include <algorithm>

void renderVoicesScalar (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                         int numSamples) noexcept
{
    renderGroupsIn<ScalarLanes> (voices, count, mixLeft, mixRight, input, numSamples);
}

void renderVoicesSse2 (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                       int numSamples) noexcept
{
    renderGroupsIn<SimdLanes<xsimd::sse2>> (voices, count, mixLeft, mixRight, input, numSamples);
}

namespace
{
int findWidestLaneWidth() noexcept
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f"))
        return 16;
    if (__builtin_cpu_supports ("avx2"))
        return 8;
    return 4;
}

const int widest = findWidestLaneWidth();

// An input that is silent to the bit feeds the voices exactly what no input does.
bool isSilent (const float* input, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, input + i, sizeof (bits));
        if (bits != 0)
            return false;
    }
    return true;
}
} // namespace

int widestLaneWidth() noexcept { return widest; }

bool laneWidthAvailable (int width) noexcept
{
    return width == 1 || width == 4 || ((width == 8 || width == 16) && width <= widest);
}

bool Voice::canShareLanes (Voice* const* voices, int count) noexcept
{
    for (int l = 0; l < count; ++l)
        if (voices[l]->voiceRate != voices[0]->voiceRate || ! voices[l]->filtersChained()
            || (voices[l]->lpf.revision == 1) != (voices[0]->lpf.revision == 1))
            return false;
    return true;
}

void Voice::render (float* mixLeft, float* mixRight, const float* input, int numSamples, const float* knobs,
                    const int8_t* routing, const EngineSettings& settings, float bendSemitones) noexcept
{
    Voice* const self = this;
    renderLanes (&self, 1, mixLeft, mixRight, input, numSamples, knobs, routing, settings, bendSemitones, 1);
}

void Voice::renderLanes (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                         int numSamples, const float* knobs, const int8_t* routing, const EngineSettings& settings,
                         float bendSemitones, int width) noexcept
{
    if (count <= 0)
        return;

    for (int k = 0; k < count; ++k)
        voices[k]->setupRender (knobs, routing, settings, bendSemitones);

    if (input != nullptr && isSilent (input, numSamples))
        input = nullptr;

    // The narrowest width that holds all the voices is the fastest for them (one voice alone runs
    // its two filters side by side instead).
    if (width == 0)
        width = count <= 1 ? 1 : (count <= 4 ? 4 : (count <= 8 ? std::min (8, widest) : widest));
    else if (! laneWidthAvailable (width))
        width = widest;
    if (width > 1 && ! canShareLanes (voices, count))
        width = 1;

    switch (width)
    {
        case 16: renderVoicesAvx512 (voices, count, mixLeft, mixRight, input, numSamples); break;
        case 8: renderVoicesAvx2 (voices, count, mixLeft, mixRight, input, numSamples); break;
        case 4: renderVoicesSse2 (voices, count, mixLeft, mixRight, input, numSamples); break;
        default: renderVoicesScalar (voices, count, mixLeft, mixRight, input, numSamples); break;
    }

    for (int k = 0; k < count; ++k)
        voices[k]->finishRender();
}
