#include "PresetFormat.h"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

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

bool readsAsNumberSafely (const juce::String& text)
{
    const char* p = text.toRawUTF8();
    const char* const end = p + text.getNumBytesAsUTF8();
    for (; p < end; ++p)
    {
        if (*p != 'e' && *p != 'E')
            continue;

        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        while (q < end && *q == '0')
            ++q;
        const char* const digits = q;
        while (q < end && *q >= '0' && *q <= '9')
            ++q;
        if (q - digits > maxJuceExponentDigits)
            return false;
    }
    return true;
}

namespace
{
// Builds the juce::var that JUCE's own reader would give for a JSON text, from the events of
// nlohmann's strict reader, so that no text from outside reaches JUCE's: objects as DynamicObjects
// (a repeated key keeps the last value), integers as int below 2^31 in magnitude and as int64
// above, other numbers as double. It stops at nesting deeper than maxJsonNesting, at more than
// maxJsonKeys distinct keys and at an empty key, which JUCE's reader refuses as well.
class JsonToVar final : public nlohmann::json_sax<nlohmann::json>
{
public:
    juce::var result;

    bool null() override { return add ({}); }
    bool boolean (bool value) override { return add (value); }
    bool number_integer (number_integer_t value) override
    {
        if (value > -(number_integer_t (1) << 31) && value < (number_integer_t (1) << 31))
            return add ((int) value);
        return add ((juce::int64) value);
    }
    bool number_unsigned (number_unsigned_t value) override
    {
        if (value < (number_unsigned_t (1) << 31))
            return add ((int) value);
        if (value <= (number_unsigned_t) std::numeric_limits<juce::int64>::max())
            return add ((juce::int64) value);
        return add ((double) value);
    }
    bool number_float (number_float_t value, const string_t&) override { return add (value); }
    bool string (string_t& value) override { return add (juce::String::fromUTF8 (value.data(), (int) value.size())); }
    bool binary (binary_t&) override { return false; }

    bool start_object (std::size_t) override { return open (juce::var (new juce::DynamicObject())); }
    bool key (string_t& name) override
    {
        if (name.empty() || (keys.insert (name).second && (int) keys.size() > maxJsonKeys))
            return false;
        pendingKey = juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size()));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array (std::size_t) override { return open (juce::var (juce::Array<juce::var>())); }
    bool end_array() override { return close(); }

    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::vector<juce::var> containers; // the objects and arrays not yet closed, outermost first
    juce::Identifier pendingKey;
    std::unordered_set<std::string> keys;

    bool add (juce::var value)
    {
        // JUCE's reader takes an object or an array at the top and nothing else.
        if (containers.empty())
            return false;
        if (auto* array = containers.back().getArray())
            array->add (std::move (value));
        else
            containers.back().getDynamicObject()->setProperty (pendingKey, std::move (value));
        return true;
    }

    bool open (juce::var container)
    {
        if ((int) containers.size() >= maxJsonNesting)
            return false;
        if (! containers.empty() && ! add (container))
            return false;
        containers.push_back (std::move (container));
        return true;
    }

    bool close()
    {
        if (containers.size() == 1)
            result = containers.front();
        containers.pop_back();
        return true;
    }
};
} // namespace

juce::var parseJsonText (const juce::String& text)
{
    JsonToVar builder;
    try
    {
        const char* const begin = text.toRawUTF8();
        if (! nlohmann::json::sax_parse (begin, begin + text.getNumBytesAsUTF8(), &builder))
            return {};
    }
    catch (const std::exception&)
    {
        return {};
    }
    return builder.result;
}

juce::String boundedPresetText (const juce::String& text)
{
    return text.length() > maxPresetTextLength ? text.substring (0, maxPresetTextLength) : text;
}

Preset presetFromVar (const juce::var& value)
{
    Preset preset;

    const auto* object = value.getDynamicObject();
    preset.name = object != nullptr && object->hasProperty ("name") ? boundedPresetText (object->getProperty ("name").toString())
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
            if (index >= 0 && number.has_value() && std::isfinite ((float) *number))
                preset.knobs[(size_t) index] = (float) *number;
        }
    }

    preset.cables = cablesFromVar (object->getProperty ("cables"));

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
    for (const auto& setting : preset.settings)
        settings->setProperty (setting.name, setting.value);
    object->setProperty ("settings", juce::var (settings));

    return result;
}
