#pragma once
// The rule of the patch, one place for the processor, the preset files, the saved state and the
// patch panel: a cable runs from an output jack to an input jack of the jack table, and where
// several cables end at one input, the last of them in the list feeds it. What one patch may hold
// is bounded, so that every patch the program holds fits in a saved state and a preset file.

#include <array>
#include <cstdint>
#include <vector>

#include "Cable.h"
#include "SynthTables.h"

// Most cables of a patch. There are 15 inputs, so a patch can route no more than 15 cables; a
// longer list repeats inputs, and one beyond this bound keeps only the cables that route. The
// bound keeps the saved state's cable text, whose every quote is a reference in its XML, within
// what its reader may copy for references (maxXmlAttributeCopying).
constexpr int maxPatchCables = 128;

// Most characters of a cable's colour name; a longer one is cut to it.
constexpr int maxCableColourLength = 32;

// The index in cableColourNames of a colour name, compared exactly, or -1 for any other name.
int cableColourIndex (const juce::String& colour) noexcept;

// Whether a number is a jack number, a row of the jack table.
inline bool isJackNumber (int jack) noexcept { return jack >= 0 && jack < numJacks; }

// Whether a cable can join the two jacks, in either order: both jacks of the table, one an output
// and the other an input.
bool canJoin (int jackA, int jackB) noexcept;

// Whether a cable follows the rule: its src an output jack and its dst an input jack.
bool followsPatchRule (const Cable& cable) noexcept;

// For each jack number, the output jack that feeds it, or -1: what the cables that follow the
// rule route, the last cable to an input winning.
using RoutingTable = std::array<int8_t, numJacks>;
RoutingTable routingOf (const std::vector<Cable>& cables) noexcept;

// The list with the cable added at its end, every earlier cable into the same input taken out:
// an input patched by hand keeps one cable.
std::vector<Cable> withCablePlugged (std::vector<Cable> cables, const Cable& added);

// A list within the bounds: colour names longer than maxCableColourLength cut to it, and a list
// longer than maxPatchCables reduced to the cables that route, in their order, so that it sounds
// the same. A list within the bounds is kept as it is.
std::vector<Cable> boundedPatch (std::vector<Cable> cables);

// The cables of a JSON cable list (an array of objects with "src" and "dst" jack identifiers and
// a "color", "red" when absent), those that follow the rule, in their order, within the bounds;
// anything else is dropped without a word.
std::vector<Cable> cablesFromVar (const juce::var& list);

// The JSON cable list of the cables that follow the rule, in their order.
juce::var cablesToVar (const std::vector<Cable>& cables);
