#pragma once
// The bounds of the readers of text from outside the program (preset files, saved states, the
// standalone settings file), in one place: each reader and its tests take them from here.

#include <cstddef>

// User preset files larger than this are not read (their text is treated as one that does not
// parse).
constexpr long long maxPresetFileBytes = 1 << 20;

// Most bytes of a saved state: the wrapper (magic, length, closing zero byte) around a text no
// larger than a preset file.
constexpr long long maxStateBytes = maxPresetFileBytes + 9;

// The standalone programs' settings file is read by JUCE's PropertiesFile when the program starts.
// A settings file larger than this is not read.
constexpr long long maxSettingsFileBytes = 4 << 20;

// JSON: deepest nesting and most distinct keys of a text. Every level costs a frame of the stack
// when the value is freed, and every distinct key is an identifier the program keeps until it
// quits.
constexpr int maxJsonNesting = 64;
constexpr int maxJsonKeys = 4096;

// Most digits, beyond leading zeros, that JUCE's number reader sums up as an exponent in an int
// without overflowing it.
constexpr int maxJuceExponentDigits = 9;

// Most digits of a number that JUCE's JSON reader may sum up in a 64-bit integer: it begins the
// sum with whatever character follows a minus sign, up to U+10FFFF (about 2^20), then adds
// digits, and 2^20 times 10^12 still lies well below 2^63.
constexpr int maxJuceIntegerDigits = 12;

// XML: deepest element nesting and most attributes in all that a checked document may have; the
// saved state needs 2 levels and about 140 attributes, the settings file about 4 levels and 30.
constexpr int maxXmlNesting = 64;
constexpr int maxXmlAttributes = 4096;

// Most bytes the XML reader may copy for the references in attribute values: the number of
// references in a value times its length, summed over the document. A state with a few hundred
// cables (twelve references each in their text) needs well under a tenth of it.
constexpr std::size_t maxXmlAttributeCopying = (std::size_t) 1 << 30;
