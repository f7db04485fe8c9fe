#pragma once
// A complete sound (knobs, cables, settings, name and category) and its JSON form, the form of the
// factory presets, of user preset files and, for the cable list alone, of the saved state.

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

#include "Cable.h"
#include "JsonText.h"
#include "PatchRule.h"
#include "ReaderBounds.h"
#include "SynthTables.h"

struct Preset
{
    juce::String name;
    juce::String category;
    // Plain knob values in knob order: a position index for the four rotary switches, 0 to 1 for
    // the other knobs.
    std::array<float, numKnobs> knobs = defaultKnobValues();
    std::vector<Cable> cables;
    // The settings this preset sets, by identifier, each as its plain value (a choice as its index).
    juce::NamedValueSet settings;
};

bool operator== (const Preset& a, const Preset& b);
inline bool operator!= (const Preset& a, const Preset& b) { return ! (a == b); }

// Most characters of a sound's name and of a preset's category. With the bounds of the patch
// (PatchRule.h), it keeps every sound the program holds within a saved state and a preset file,
// whatever characters the texts hold and however the two formats escape them.
constexpr int maxPresetTextLength = 1024;

// A name or category cut to maxPresetTextLength characters.
juce::String boundedPresetText (const juce::String& text);

// Reads any parsed JSON value into a usable preset: what is missing takes its default, what cannot
// be used (unknown knobs, knob values that are not finite once converted to a number, cables that
// do not run from an output to an input) is dropped, and the name, the category and the cables
// are cut to their bounds.
Preset presetFromVar (const juce::var& value);

// The full JSON form: "name", "category", all 36 "knobs" in knob order, "cables", "settings".
// Cables that break the patch rule are not written.
juce::var presetToVar (const Preset& preset);

// The value a preset gives a setting, as a number: none when the preset leaves the setting out or
// stores a value that is no finite number, both of which leave the setting at its default.
std::optional<double> presetSettingValue (const Preset& preset, const char* settingId);

// A value converted to a number as juce::var converts it (numeric text is read, other text,
// void, objects and arrays give 0), or nothing when the result is NaN or infinite, or when it is
// text that readsAsNumberSafely refuses.
std::optional<double> finiteNumber (const juce::var& value);
