// The processor's saved state: every parameter value, the current sound's name and the cable
// list, as the parameter tree in one-line XML inside JUCE's binary wrapper ("VC2!", length, text,
// zero byte).
#include "MorvaneProcessor.h"
#include "UntrustedInput.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// An attribute value that reads as a finite number. JUCE would also read "nan", "inf" or "1e999"
// as numbers, and such values pass every range clamp.
bool holdsFiniteNumber (const juce::String& value)
{
    const auto text = value.trim();
    return text.isNotEmpty() && text.containsOnly ("0123456789+-.eE") && readsAsNumberSafely (text)
           && std::isfinite (text.getDoubleValue());
}

// The XML of state bytes, found as juce::AudioProcessor::getXmlFromBinary finds it (magic, a
// positive length, at most the bytes that are there, up to a zero byte), but checked before it is
// parsed, and refused when it is larger than a preset file may be.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    auto size = (size_t) juce::jmin (sizeInBytes - 8, length);
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, size)))
        size = (size_t) (zero - text);
    if (size > (size_t) maxPresetFileBytes)
        return {};

    return parseUntrustedXml (text, size);
}

// The state as this program defines it: the name, the cable list and, for each parameter, the
// first "PARAM" child that names it (the one the parameter tree would read) with its "id" and
// "value". Everything else the text holds is left out, so it is neither restored nor saved again;
// a value that is no finite number leaves its parameter at the default.
juce::ValueTree definedState (const juce::XmlElement& xml)
{
    juce::ValueTree state ("Morvane");
    for (const char* name : { "presetName", "cables" })
        if (xml.hasAttribute (name))
            state.setProperty (name, xml.getStringAttribute (name), nullptr);

    juce::StringArray ids;
    for (int i = 0; i < numKnobs; ++i)
        ids.add (knobInfos[i].id);
    for (const auto& row : settingInfos())
        ids.add (row.id);
    std::vector<bool> seen ((size_t) ids.size(), false);

    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
    {
        const int index = ids.indexOf (child->getStringAttribute ("id"));
        if (index < 0 || seen[(size_t) index])
            continue;
        seen[(size_t) index] = true;

        const auto value = child->getStringAttribute ("value");
        if (! child->hasAttribute ("value") || ! holdsFiniteNumber (value))
            continue;

        juce::ValueTree parameter ("PARAM");
        parameter.setProperty ("id", ids[index], nullptr);
        parameter.setProperty ("value", value, nullptr);
        state.appendChild (parameter, nullptr);
    }

    return state;
}
} // namespace

void MorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty ("presetName", currentPresetName, nullptr);
    state.setProperty ("cables", juce::JSON::toString (cablesToVar (cables), true), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // Whatever the root's tag, the state goes into a tree of this program's type, so that later
    // saves carry the right root tag again.
    auto state = definedState (*xml);

    currentPresetName = boundedPresetText (state.getProperty ("presetName", "Init").toString());
    const auto restoredCables = cablesFromVar (parseJsonText (state.getProperty ("cables", "[]").toString()));
    state.removeProperty ("cables", nullptr);

    parameters.replaceState (state);
    setCables (restoredCables);

    notifyUi (onPresetChanged);
}
