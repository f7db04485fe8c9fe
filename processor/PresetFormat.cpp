#include "PresetFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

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
// Integer digits JUCE's JSON reader sums up in a 64-bit integer before it looks at what follows;
// one more can overflow it.
constexpr size_t maxJsonIntegerDigits = 18;

// The end of the number that starts at `start` (its first digit): the integer part, then a
// fraction and an exponent, which JUCE's reader passes to its own conversion.
const char* endOfNumber (const char* start, const char* end, bool& negativeExponent)
{
    const char* p = start;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    if (p < end && *p == '.')
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {}
    negativeExponent = false;
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        ++p;
        negativeExponent = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
    }
    return p;
}

// The number text from start to end as the nearest double, with one digit before its point. Beyond
// the range of a double, a number that is not zero overflows unless its exponent is negative.
std::string nearestDoubleText (const char* start, const char* end, bool negativeExponent)
{
    double value = 0;
    if (std::from_chars (start, end, value).ec == std::errc::result_out_of_range)
    {
        const auto* const mantissaEnd = std::find_if (start, end, [] (char d) { return d == 'e' || d == 'E'; });
        const bool zero = std::all_of (start, mantissaEnd, [] (char d) { return d == '0' || d == '.'; });
        value = zero || negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    }
    if (std::isinf (value))
        return "1e999"; // read as infinity
    char nearest[32];
    return { nearest, std::to_chars (nearest, nearest + sizeof (nearest), value, std::chars_format::scientific).ptr };
}

// The text as JUCE's JSON reader may be given it, or nothing when it nests its brackets deeper
// than maxJsonNesting or names more than maxJsonKeys distinct keys. Strings are skipped as the
// reader reads them (double or single quotes, a backslash escapes the next character); a key is
// the string before a colon. A number with more integer digits than the reader can sum is
// written as the nearest double, and so is one whose exponent the reader could not sum.
std::optional<juce::String> textForJsonReader (const juce::String& text)
{
    const char* const begin = text.toRawUTF8();
    const char* const end = begin + text.getNumBytesAsUTF8();
    const char* p = begin;
    int depth = 0;
    const char* stringStart = nullptr;
    const char* stringEnd = nullptr;
    std::unordered_set<std::string> keys;
    std::string rewritten;
    const char* copied = begin;

    while (p < end)
    {
        const char c = *p++;

        if (c == '"' || c == '\'')
        {
            stringStart = p;
            while (p < end && *p != c)
                p += (*p == '\\' && p + 1 < end) ? 2 : 1;
            stringEnd = p;
            if (p < end)
                ++p;
        }
        else if (c == ':')
        {
            if (stringStart != nullptr && keys.emplace (stringStart, stringEnd).second && (int) keys.size() > maxJsonKeys)
                return {};
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonNesting)
                return {};
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
        else if (c >= '0' && c <= '9')
        {
            // Outside strings, digits are numbers.
            const char* const start = p - 1;
            bool negativeExponent = false;
            p = endOfNumber (start, end, negativeExponent);
            const auto integerDigits = (size_t) (std::find_if (start, p, [] (char d) { return d < '0' || d > '9'; }) - start);
            if (integerDigits <= maxJsonIntegerDigits && readsAsNumberSafely (juce::String::fromUTF8 (start, (int) (p - start))))
                continue;

            rewritten.append (copied, start).append (nearestDoubleText (start, p, negativeExponent));
            copied = p;
        }
    }

    if (copied == begin)
        return text;
    rewritten.append (copied, end);
    return juce::String::fromUTF8 (rewritten.data(), (int) rewritten.size());
}
} // namespace

juce::var parseJsonText (const juce::String& text)
{
    const auto readable = textForJsonReader (text);
    if (! readable)
        return {};

    return juce::JSON::parse (*readable);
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
