#pragma once
// Texts that JUCE's JSON writer escapes in every way it has: each control character, lone
// surrogate halves (which a string read from a "\u" escape may hold) and characters beyond the
// basic plane (written as two escaped halves), alone and all in one text.
#include <juce_core/juce_core.h>

#include <vector>

#include "PatchRule.h"

namespace writtentexts
{
inline std::vector<juce::String> awkwardTexts()
{
    std::vector<juce::String> texts;
    juce::String all;
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
    {
        texts.push_back ("c" + juce::String::charToString (c) + "!");
        all += juce::String::charToString (c);
    }
    for (juce::juce_wchar c : { 0xd800, 0xdbff, 0xdc00, 0xdfff, 0x1f3b9, 0x10000, 0x10ffff, 0xfffe, 0xffff })
    {
        texts.push_back ("s" + juce::String::charToString (c) + "!");
        all += juce::String::charToString (c) + "x";
    }
    // A lone low half after a pair, and a high half before an ordinary character.
    texts.push_back (juce::String::charToString (0x1f3b9) + juce::String::charToString (0xdc00)
                     + juce::String::charToString (0xd800) + "a");
    texts.push_back (all + "\"\\/'");
    return texts;
}

// A text as a cable colour, which the patch keeps to its first maxCableColourLength characters:
// every character of the long text also stands alone in a short one.
inline juce::String asColour (const juce::String& text) { return text.substring (0, maxCableColourLength); }

// The characters of a text as numbers, for messages that show what differs.
inline juce::String codePoints (const juce::String& text)
{
    juce::String out;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        out << juce::String::toHexString ((int) *p) << " ";
    return out;
}
} // namespace writtentexts
