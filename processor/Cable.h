#pragma once
// One patch cable: from an output jack to an input jack, with the colour the editor draws.

#include <juce_core/juce_core.h>

struct Cable
{
    int src = 0;   // jack number of an output jack
    int dst = 0;   // jack number of an input jack
    juce::String color { "red" };
};

inline bool operator== (const Cable& a, const Cable& b) noexcept
{
    return a.src == b.src && a.dst == b.dst && a.color == b.color;
}

inline bool operator!= (const Cable& a, const Cable& b) noexcept { return ! (a == b); }
