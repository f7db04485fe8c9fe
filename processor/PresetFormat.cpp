#include "PresetFormat.h"

#include <cmath>
#include <cstring>

bool operator== (const Preset& a, const Preset& b)
{
    return a.name == b.name && a.category == b.category && a.knobs == b.knobs && a.cables == b.cables
        && a.settings == b.settings;
}

bool isFiniteNumber (const juce::var& value) noexcept
{
    if (value.isBool() || value.isInt() || value.isInt64())
        return true;

    return value.isDouble() && std::isfinite ((double) value);
}

namespace
{
int jackIndex (const juce::String& id) noexcept
{
    for (int i = 0; i < numJacks; ++i)
        if (id == jackInfos[i].id)
            return i;
    return -1;
}

int knobIndex (const juce::String& id) noexcept
{
    for (int i = 0; i < numKnobs; ++i)
        if (id == knobInfos[i].id)
            return i;
    return -1;
}

// Deepest bracket nesting of the text, counted outside strings the way the JSON parser reads
// them (double or single quotes, a backslash escapes the next character); stops counting once the
// limit is passed.
int bracketDepth (const juce::String& text, int limit) noexcept
{
    int depth = 0, deepest = 0;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            continue;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            deepest = juce::jmax (deepest, ++depth);
            if (deepest > limit)
                break;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return deepest;
}
} // namespace

juce::var parseJsonText (const juce::String& text)
{
    if (bracketDepth (text, maxJsonNesting) > maxJsonNesting)
        return {};

    return juce::JSON::parse (text);
}

Preset presetFromVar (const juce::var& value)
{
    Preset preset;

    const auto* object = value.getDynamicObject();
    preset.name = object != nullptr && object->hasProperty ("name") ? object->getProperty ("name").toString()
                                                                    : juce::String ("Init");

    if (object == nullptr)
        return preset;

    preset.category = object->getProperty ("category").toString();

    if (auto* knobs = object->getProperty ("knobs").getDynamicObject())
    {
        for (const auto& property : knobs->getProperties())
        {
            const int index = knobIndex (property.name.toString());
            // Text such as "nan" would convert to a number that passes every range clamp.
            if (index >= 0 && isFiniteNumber (property.value))
                preset.knobs[(size_t) index] = (float) (double) property.value;
        }
    }

    if (const auto* cables = object->getProperty ("cables").getArray())
    {
        for (const auto& element : *cables)
        {
            const int src = jackIndex (element.getProperty ("src", {}).toString());
            const int dst = jackIndex (element.getProperty ("dst", {}).toString());
            const auto color = element.getProperty ("color", "red").toString();

            if (src >= 0 && dst >= 0 && jackInfos[src].isOutput && ! jackInfos[dst].isOutput)
                preset.cables.push_back ({ src, dst, color });
        }
    }

    // Kept as they stand; which of them take effect is decided when the preset is applied.
    if (auto* settings = object->getProperty ("settings").getDynamicObject())
        preset.settings = settings->getProperties();

    return preset;
}

juce::var presetToVar (const Preset& preset)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty ("name", preset.name);
    object->setProperty ("category", preset.category);

    auto* knobs = new juce::DynamicObject();
    for (int i = 0; i < numKnobs; ++i)
        knobs->setProperty (knobInfos[i].id, (double) preset.knobs[(size_t) i]);
    object->setProperty ("knobs", juce::var (knobs));

    juce::Array<juce::var> cables;
    for (const auto& cable : preset.cables)
    {
        // A cable list handed to the processor unchecked may hold jack numbers outside the table.
        if (cable.src < 0 || cable.src >= numJacks || cable.dst < 0 || cable.dst >= numJacks)
            continue;

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("src", jackInfos[cable.src].id);
        entry->setProperty ("dst", jackInfos[cable.dst].id);
        entry->setProperty ("color", cable.color);
        cables.add (juce::var (entry));
    }
    object->setProperty ("cables", cables);

    auto* settings = new juce::DynamicObject();
    for (const auto& setting : preset.settings)
        settings->setProperty (setting.name, setting.value);
    object->setProperty ("settings", juce::var (settings));

    return result;
}
