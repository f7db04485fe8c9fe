#pragma once
// One entry of the preset library.

#include <juce_core/juce_core.h>

struct PresetEntry
{
    juce::String name;
    juce::String category;
    juce::var data;
    bool isFactory = false;
    juce::File file;
};
