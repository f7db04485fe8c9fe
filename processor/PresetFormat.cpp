/*
 * Converts presets between the Preset struct and parsed JSON, and reads numbers out of JSON
 * values. presetFromVar starts from a default Preset and overwrites only what a usable field
 * supplies, relying on finiteNumber to reject bad text and non-finite numbers and on cablesFromVar
 * for the cable list. presetToVar writes every knob and the stored settings.
 */
#include "PresetFormat.h"

#include <cmath>

bool operator== (const Preset& a, const Preset& b)
{
    return a.name == b.name && a.category == b.category && a.knobs == b.knobs && a.cables == b.cables
           && a.settings == b.settings;
}

std::optional<double> finiteNumber (const juce::var& value)
{
    // Text is checked before the cast below, which would read it as a number; other kinds go
    // straight to the cast.
    if (value.isString() && ! readsAsNumberSafely (value.toString()))
        return {};
    const auto number = (double) value;
    if (! std::isfinite (number))
        return {};
    return number;
}

juce::String boundedPresetText (const juce::String& text)
{
    // length counts characters, so a 2000-character name keeps its first 1024.
    return text.length() > maxPresetTextLength ? text.substring (0, maxPresetTextLength) : text;
}

std::optional<double> presetSettingValue (const Preset& preset, const char* settingId)
{
    const auto* stored = preset.settings.getVarPointer (settingId);
    return stored != nullptr ? finiteNumber (*stored) : std::nullopt;
}

Preset presetFromVar (const juce::var& value)
{
    Preset preset;

    const auto* object = value.getDynamicObject();
    // A missing object or a missing "name" gives "Init", while a present name, even an empty one,
    // is kept.
    preset.name = object != nullptr && object->hasProperty ("name")
                      ? boundedPresetText (object->getProperty ("name").toString())
                      : juce::String ("Init");

    if (object == nullptr)
        return preset;

    preset.category = boundedPresetText (object->getProperty ("category").toString());

    if (auto* knobs = object->getProperty ("knobs").getDynamicObject())
    {
        for (const auto& property : knobs->getProperties())
        {
            // Text such as "nan" would convert to a number that passes every range clamp.
            const int index = findKnob (property.name.toString().toRawUTF8());
            const auto number = finiteNumber (property.value);
            // The float check catches a finite double too large for a float, such as 1e300, which
            // would become infinity once stored.
            if (index >= 0 && number.has_value() && std::isfinite ((float) *number))
                preset.knobs[(size_t) index] = (float) *number;
        }
    }

    // A missing "cables" property gives a void var, which holds no array and so yields an empty
    // list.
    preset.cables = cablesFromVar (object->getProperty ("cables"));

    // Kept as they stand; which of them take effect is decided when the preset is applied.
    if (auto* settings = object->getProperty ("settings").getDynamicObject())
        preset.settings = settings->getProperties();

    return preset;
}

juce::var presetToVar (const Preset& preset)
{
    auto* object = new juce::DynamicObject();
    // result holds the object from here on, keeping the raw pointer valid while properties are
    // set.
    juce::var result (object);

    object->setProperty ("name", preset.name);
    object->setProperty ("category", preset.category);

    // The knobs' identifiers made once: every entry of the library is written this way.
    static const auto knobIds = []
    {
        std::array<juce::Identifier, numKnobs> ids;
        for (int i = 0; i < numKnobs; ++i)
            ids[(size_t) i] = knobInfos[i].id;
        return ids;
    }();
    auto* knobs = new juce::DynamicObject();
    for (int i = 0; i < numKnobs; ++i)
        knobs->setProperty (knobIds[(size_t) i], (double) preset.knobs[(size_t) i]);
    object->setProperty ("knobs", juce::var (knobs));

    object->setProperty ("cables", cablesToVar (preset.cables));

    auto* settings = new juce::DynamicObject();
    // Settings are copied as stored, without the finite check that presetSettingValue applies when
    // reading them.
    for (const auto& setting : preset.settings)
        settings->setProperty (setting.name, setting.value);
    object->setProperty ("settings", juce::var (settings));

    return result;
}
