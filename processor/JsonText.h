#pragma once
// JSON text from outside the program (user preset files, the cable list of a saved state) and the
// numbers in it. The program reads the language of JUCE's JSON reader, which is wider than JSON:
// trailing commas, single quotes, raw control characters in strings, any letter after a
// backslash, text after the closing bracket, leading zeros. JUCE's reader trusts its input, so
// it never sees a text that could hurt it. Unlike XML, which only ever reaches JUCE's reader after
// expat has accepted it, no well-kept reader here takes that wider language, so the few faults
// of JUCE's own reader are ruled out by bounds on what it reads outside string literals
// (isSafeForJuceJsonReader); whatever a string holds, JUCE's reader only copies it.

#include <juce_core/juce_core.h>

#include "ReaderBounds.h"

// Parses JSON text from outside the program into the value JUCE's reader would give, or a void
// value for a text that JUCE's reader refuses or that lies beyond the readers' bounds.
//
// nlohmann's strict reader reads it first: that covers everything the program writes but for a
// few characters, and its result is built as JUCE's reader builds it. A text it refuses goes to
// JUCE's reader only when isSafeForJuceJsonReader allows it, and then surrogate halves that
// stand in a pair in a string are joined into the one character they encode, as the strict
// reader joins them; JUCE's writer writes such characters as two escaped halves. Either way the
// result nests no deeper than maxJsonNesting and names no more than maxJsonKeys distinct keys.
juce::var parseJsonText (const juce::String& text);

// The strict reader alone: the value, or void for a text that is no well-formed JSON object or
// array, that nests deeper than maxJsonNesting, that names more than maxJsonKeys distinct keys,
// that JUCE's reader would refuse (an empty key, a "\u0000" escape, a byte-order mark at the
// start), or that holds a number beyond the range of a double. An integer beyond 64 bits is read
// as the nearest double.
juce::var parseStrictJsonText (const juce::String& text);

// Whether JUCE's JSON reader may be given the text. Each bound makes one of its faults impossible,
// and all but the first are measured as the reader sees the text, outside string literals, up
// to the bracket that closes the outermost value:
// - at most maxPresetFileBytes bytes of well-formed UTF-8 (it would read past the end of a
//   character cut off at the end, and write characters beyond U+10FFFF);
// - nesting no deeper than maxJsonNesting (it recurses once a level);
// - at most maxJsonKeys colons (every key it reads becomes an identifier, and every key of an
//   object needs a ":" after it);
// - no number whose integer part runs to more than maxJuceIntegerDigits digits (it sums them up
//   in a 64-bit integer, beginning with whatever character follows a minus sign), and none whose
//   exponent has more than maxJuceExponentDigits digits beyond its leading zeros (summed up in an
//   int).
// (After a minus sign at the end of a text it also reads one character beyond the end: it is
// given a copy of the text that ends in more zero bytes than it may read.)
bool isSafeForJuceJsonReader (const juce::String& text);

// Whether JUCE's number reader (juce::String::getDoubleValue, which juce::var uses for text, and
// JUCE's JSON reader for numbers with a fraction or an exponent) can be given the text: no "e" or
// "E" in it stands before a sign and more than maxJuceExponentDigits digits.
bool readsAsNumberSafely (const juce::String& text);
