#pragma once
// The sound engine: voices, note allocation, oversampling, effects and the soft clip.

#include <cstdint>
#include <vector>

#include "EngineSettings.h"
#include "SynthTables.h"

struct GateEvent
{
    int sampleOffset = 0;
    bool isOn = false;
    float frequency = 0.0f;
};

class SynthEngine
{
public:
    SynthEngine();

    // Sets the host rate and the oversampling factor (4 or 8) and sizes and clears every buffer.
    void prepare (double newSampleRate, int factor);

    float knobs[numKnobs] {};
    int8_t routing[numJacks];
    EngineSettings settings;
    EffectSettings effects;

    GateEvent gateEvents[64];
    int gateEventCount = 0;

    float sampleRate = 48000.0f;
    int oversampleFactor = 4;

    std::vector<float> mixLeft, mixRight, inputOversampled;
    std::vector<float> vocoderCarrier, vocoderModulator, vocoderOutput;

    float pitchBend = 0.0f;
};
