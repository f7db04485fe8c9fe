// The processor's saved state: every parameter value, the current sound's name and the cable
// list, as the parameter tree in one-line XML inside JUCE's binary wrapper ("VC2!", length, text,
// zero byte).
#include "MorvaneProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
// An attribute value that reads as a finite number. XML attributes arrive as text; JUCE would
// also read "nan", "inf" or "1e999" as numbers, and such values pass every range clamp.
bool holdsFiniteNumber (const juce::var& value)
{
    if (! value.isString())
        return isFiniteNumber (value);

    const auto text = value.toString().trim();
    return text.isNotEmpty() && text.containsOnly ("0123456789+-.eE") && std::isfinite (text.getDoubleValue());
}

// Deepest element nesting of an XML text. The XML reader recurses once per level, so a text
// nested deeply enough would exhaust the stack. Comments, processing instructions, CDATA and
// quoted attribute values are skipped as the reader skips them; any other "<!" counts as an
// opening, so the count errs on the high side. Stops once the limit is passed.
int xmlDepth (const juce::String& text, int limit)
{
    int depth = 0, deepest = 0;
    auto p = text.getCharPointer();

    const auto skipPast = [&p] (const char* end)
    {
        const int index = juce::CharPointer_UTF8 (p).indexOf (juce::CharPointer_UTF8 (end));
        if (index < 0)
        {
            p = p.findTerminatingNull();
            return;
        }
        p += index + (int) std::strlen (end);
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (juce::CharPointer_UTF8 (p).compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
            skipPast ("-->");
        else if (juce::CharPointer_UTF8 (p).compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
            skipPast ("]]>");
        else if (p[1] == '?')
            skipPast ("?>");
        else if (p[1] == '/')
        {
            --depth;
            skipPast (">");
        }
        else
        {
            deepest = juce::jmax (deepest, ++depth);
            if (deepest > limit)
                break;

            // Through the tag, over quoted attribute values; "/>" closes it again.
            ++p;
            juce::juce_wchar quote = 0, previous = 0;
            while (! p.isEmpty())
            {
                const auto c = p.getAndAdvance();
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                {
                    if (previous == '/')
                        --depth;
                    break;
                }
                previous = c;
            }
        }
    }

    return deepest;
}

constexpr int maxStateNesting = 64;

// The XML of state bytes, read as juce::AudioProcessor::getXmlFromBinary reads it (magic, a
// positive length, at most the bytes that are there), but texts nested too deeply are refused.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length));
    if (xmlDepth (text, maxStateNesting) > maxStateNesting)
        return {};

    return juce::parseXML (text);
}

// Children that would give a parameter a value that is no finite number are removed, so those
// parameters take their defaults.
void dropNonFiniteValues (juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        if (child.hasProperty ("id") && child.hasProperty ("value") && ! holdsFiniteNumber (child["value"]))
            tree.removeChild (i, nullptr);
    }
}
} // namespace

void MorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty ("presetName", currentPresetName, nullptr);

    const auto captured = presetToVar (capturePreset (currentPresetName, {}));
    state.setProperty ("cables", juce::JSON::toString (captured["cables"], true), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto restored = juce::ValueTree::fromXml (*xml);
    if (! restored.isValid())
        return;

    // A root of another type is accepted, but its content goes into a tree of this program's
    // type, so that later saves carry the right root tag again.
    juce::ValueTree state ("Morvane");
    state.copyPropertiesAndChildrenFrom (restored, nullptr);

    currentPresetName = state.getProperty ("presetName", "Init").toString();
    const auto cablesJson = parseJsonText (state.getProperty ("cables", "[]").toString());
    state.removeProperty ("cables", nullptr);
    dropNonFiniteValues (state);

    parameters.replaceState (state);

    auto* holder = new juce::DynamicObject();
    holder->setProperty ("cables", cablesJson);
    setCables (presetFromVar (juce::var (holder)).cables);

    notifyUi (onPresetChanged);
}
