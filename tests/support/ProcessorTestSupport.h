#pragma once
// Small helpers for driving the processor in tests.

#include <gtest/gtest.h>

#include "MorvaneProcessor.h"

inline void setPlain (MorvaneProcessor& p, const char* id, float plainValue)
{
    auto* param = p.parameters.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// Sets the main buses (the instrument build's input bus is off by default); false when refused.
inline bool setBuses (MorvaneProcessor& p, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return p.setBusesLayout (layout);
}

// One block through processBlock with a stereo buffer (plus the input channels when enabled).
struct BlockRunner
{
    MorvaneProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    explicit BlockRunner (MorvaneProcessor& p) : processor (p) {}

    void run (int numSamples, juce::MidiBuffer events = {})
    {
        const int channels = juce::jmax (2, processor.getTotalNumInputChannels(),
                                         processor.getTotalNumOutputChannels());
        buffer.setSize (channels, numSamples, false, true, true);
        buffer.clear();
        midi = std::move (events);
        processor.processBlock (buffer, midi);
    }
};

inline juce::MidiBuffer midiEvents (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer buffer;
    for (const auto& [message, position] : events)
        buffer.addEvent (message, position);
    return buffer;
}
