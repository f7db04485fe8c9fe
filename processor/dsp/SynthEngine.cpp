#include "SynthEngine.h"

#include <algorithm>

SynthEngine::SynthEngine()
{
    std::fill (std::begin (routing), std::end (routing), (int8_t) -1);
}

void SynthEngine::prepare (double newSampleRate, int factor)
{
    oversampleFactor = factor;
    sampleRate = (float) newSampleRate;

    const size_t voiceRateLength = (size_t) (64 * factor + 8);
    mixLeft.assign (voiceRateLength, 0.0f);
    mixRight.assign (voiceRateLength, 0.0f);
    inputOversampled.assign (voiceRateLength, 0.0f);
    vocoderCarrier.assign (72, 0.0f);
    vocoderModulator.assign (72, 0.0f);
    vocoderOutput.assign (72, 0.0f);
}
