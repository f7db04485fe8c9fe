#pragma once
// One patch cable: from an output jack to an input jack, with the colour the editor draws.

#include <juce_core/juce_core.h>

// The colours the panel paints, in the order of its menu; new cables take the first five in turn,
// and a cable given no colour is the first. A cable keeps any other colour name it was given,
// which the panel paints as the last.
constexpr int numCableColours = 6;
inline constexpr const char* cableColourNames[numCableColours] = { "red", "blue", "yellow", "green", "white", "black" };

struct Cable
{
    int src = 0; // jack number of an output jack
    int dst = 0; // jack number of an input jack
    juce::String color { cableColourNames[0] };
};

inline bool operator== (const Cable& a, const Cable& b) noexcept
{
    return a.src == b.src && a.dst == b.dst && a.color == b.color;
}

inline bool operator!= (const Cable& a, const Cable& b) noexcept { return ! (a == b); }
