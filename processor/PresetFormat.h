#pragma once
// A complete sound (knobs, cables, settings, name and category) and its JSON form, the form of the
// factory presets, of user preset files and, for the cable list alone, of the saved state.

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

#include "Cable.h"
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

// Reads any parsed JSON value into a usable preset: what is missing takes its default, what cannot
// be used (unknown knobs, knob values that are not finite once converted to a number, cables that
// do not run from an output to an input) is dropped.
Preset presetFromVar (const juce::var& value);

// The full JSON form: "name", "category", all 36 "knobs" in knob order, "cables", "settings".
// The cables must hold jack numbers 0 to 34.
juce::var presetToVar (const Preset& preset);

// Most digits, beyond leading zeros, that JUCE's number reader sums up as an exponent in an int
// without overflowing it.
constexpr int maxJuceExponentDigits = 9;

// Whether JUCE's number reader (juce::String::getDoubleValue, and the JSON reader's) can be given
// the text: no "e" or "E" in it stands before a sign and more than maxJuceExponentDigits digits.
bool readsAsNumberSafely (const juce::String& text);

// A value converted to a number as juce::var converts it (numeric text is read, other text,
// void, objects and arrays give 0), or nothing when the result is NaN or infinite, or when it is
// text that readsAsNumberSafely refuses.
std::optional<double> finiteNumber (const juce::var& value);

// Parses JSON text from outside the program. Texts whose bracket nesting (counted outside strings)
// goes deeper than maxJsonNesting, or that name more than maxJsonKeys distinct keys, give a void
// value instead of being parsed: the parser recurses once per level, so a deep enough text would
// exhaust the stack, and every distinct key costs time that grows with the number already seen.
// A number with more integer digits than JUCE's reader can sum without overflow is read as the
// nearest double.
constexpr int maxJsonNesting = 64;
constexpr int maxJsonKeys = 4096;
juce::var parseJsonText (const juce::String& text);
