#include "PresetFormat.h"

#include <cmath>

bool operator== (const Preset& a, const Preset& b)
{
    return a.name == b.name && a.category == b.category && a.knobs == b.knobs && a.cables == b.cables
        && a.settings == b.settings;
}

std::optional<double> finiteNumber (const juce::var& value)
{
    if (value.isString() && ! readsAsNumberSafely (value.toString()))
        return {};
    const auto number = (double) value;
    if (! std::isfinite (number))
        return {};
    return number;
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
            // Text such as "nan" would convert to a number that passes every range clamp.
            const int index = findKnob (property.name.toString().toRawUTF8());
            const auto number = finiteNumber (property.value);
            if (index >= 0 && number.has_value() && std::isfinite ((float) *number))
                preset.knobs[(size_t) index] = (float) *number;
        }
    }

    if (const auto* cables = object->getProperty ("cables").getArray())
    {
        for (const auto& element : *cables)
        {
            const int src = findJack (element.getProperty ("src", {}).toString().toRawUTF8());
            const int dst = findJack (element.getProperty ("dst", {}).toString().toRawUTF8());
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
