#include "JsonText.h"

#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "UntrustedInput.h"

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
// nlohmann's strict reader: objects as DynamicObjects (a repeated key keeps the last value),
// integers as int below 2^31 in magnitude and as int64 above, other numbers as double. It stops
// at nesting deeper than maxJsonNesting, at more than maxJsonKeys distinct keys, and at what
// JUCE's reader refuses although it is JSON: an empty key and a string with a zero character.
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
    bool string (string_t& value) override
    {
        return isJuceString (value) && add (juce::String::fromUTF8 (value.data(), (int) value.size()));
    }
    bool binary (binary_t&) override { return false; }

    bool start_object (std::size_t) override { return open (juce::var (new juce::DynamicObject())); }
    bool key (string_t& name) override
    {
        if (name.empty() || ! isJuceString (name) || (keys.insert (name).second && (int) keys.size() > maxJsonKeys))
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

    // JUCE's reader takes "\u0000" for the end of the text.
    static bool isJuceString (const string_t& value) { return value.find ('\0') == string_t::npos; }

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

bool isDigit (unsigned char c) noexcept { return c >= '0' && c <= '9'; }

// Whether the UTF-8 text holds a high surrogate half followed by a low one, each encoded on its
// own (ED A0..AF xx, then ED B0..BF xx).
bool holdsEncodedSurrogatePair (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const auto size = text.getNumBytesAsUTF8();
    for (size_t i = 0; i + 5 < size; ++i)
        if (bytes[i] == 0xed && (bytes[i + 1] & 0xf0) == 0xa0 && bytes[i + 3] == 0xed && (bytes[i + 4] & 0xf0) == 0xb0)
            return true;
    return false;
}

juce::String withSurrogatePairsJoined (const juce::String& text)
{
    if (! holdsEncodedSurrogatePair (text))
        return text;

    juce::MemoryOutputStream joined (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (c >= 0xd800 && c <= 0xdbff)
        {
            auto next = p;
            const auto low = next.getAndAdvance();
            if (low >= 0xdc00 && low <= 0xdfff)
            {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                p = next;
            }
        }
        joined.appendUTF8Char (c);
    }
    return joined.toUTF8();
}

// The value JUCE's reader gave, with the surrogate pairs of its strings and keys joined. JUCE's
// reader builds a new tree for every text, so it is changed in place.
juce::var withSurrogatePairsJoined (const juce::var& value)
{
    if (value.isString())
        return withSurrogatePairsJoined (value.toString());

    if (auto* array = value.getArray())
        for (auto& element : *array)
            element = withSurrogatePairsJoined (element);

    if (auto* object = value.getDynamicObject())
    {
        auto& properties = object->getProperties();
        bool keysChange = false;
        for (int i = 0; i < properties.size(); ++i)
        {
            auto* property = properties.getVarPointerAt (i);
            *property = withSurrogatePairsJoined (*property);
            keysChange = keysChange || holdsEncodedSurrogatePair (properties.getName (i).toString());
        }

        // Joined, two keys may become one; the later value wins, as in the strict reader.
        if (keysChange)
        {
            juce::NamedValueSet renamed;
            for (const auto& property : properties)
                renamed.set (withSurrogatePairsJoined (property.name.toString()), property.value);
            properties = std::move (renamed);
        }
    }
    return value;
}
} // namespace

juce::var parseStrictJsonText (const juce::String& text)
{
    const char* const begin = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    // nlohmann's reader skips a byte-order mark; JUCE's takes it for the first character.
    if (size >= 3 && std::memcmp (begin, "\xef\xbb\xbf", 3) == 0)
        return {};

    JsonToVar builder;
    try
    {
        if (! nlohmann::json::sax_parse (begin, begin + size, &builder))
            return {};
    }
    catch (const std::exception&)
    {
        return {};
    }
    return builder.result;
}

namespace
{
// JUCE's reader skips these between tokens and after a minus sign; any character beyond ASCII may
// be one too, as the C library classes it.
bool mayBeJuceWhitespace (unsigned char c) noexcept { return c == ' ' || (c >= 9 && c <= 13) || c >= 0x80; }
} // namespace

bool isSafeForJuceJsonReader (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const auto size = text.getNumBytesAsUTF8();
    if (size > (size_t) maxPresetFileBytes || ! isWellFormedUtf8 (text.toRawUTF8(), size))
        return false;

    // A guard, not a parser: it refuses nothing for its form, which is JUCE's reader's to judge,
    // and only counts what that reader would act on. So it splits the text as the reader does,
    // only as far as the bounds need: string literals (either quote, a backslash taking the next
    // character whatever it is), whose contents the reader only copies, and, between them,
    // brackets, colons and numbers. It agrees with the reader up to where the reader stops, at an
    // error or at the bracket that closes the outermost value, and reads nothing after that.
    // After a minus sign the reader takes the next character but whitespace for a digit, even a
    // quote or a bracket, so that character opens nothing.
    enum class At
    {
        between,
        string,
        escape,
        minus,
        integer,
        fraction,
        exponentStart,
        exponent
    };
    auto at = At::between;
    unsigned char quote = 0;
    int depth = 0, colons = 0, digits = 0;
    for (size_t i = 0; i < size; ++i)
    {
        const unsigned char c = bytes[i];
        switch (at)
        {
            case At::string: at = c == '\\' ? At::escape : c == quote ? At::between : At::string; continue;
            case At::escape: at = At::string; continue;
            case At::minus:
                if (mayBeJuceWhitespace (c))
                    continue;
                at = At::integer;
                digits = isDigit (c) ? 1 : 0;
                continue;
            case At::integer: // summed up in a 64-bit integer, after the character that begins it
                if (isDigit (c))
                {
                    if (++digits > maxJuceIntegerDigits)
                        return false;
                    continue;
                }
                if (c == '.')
                    at = At::fraction;
                else if (c == 'e' || c == 'E')
                    at = At::exponentStart;
                else
                    break;
                continue;
            case At::fraction: // read by the number reader, which keeps only the first digits
                if (isDigit (c))
                    continue;
                if (c != 'e' && c != 'E')
                    break;
                at = At::exponentStart;
                continue;
            case At::exponentStart:
                at = At::exponent;
                digits = 0;
                if (c == '+' || c == '-')
                    continue;
                [[fallthrough]];
            case At::exponent: // summed up in an int, leading zeros skipped
                if (! isDigit (c))
                    break;
                if ((digits > 0 || c != '0') && ++digits > maxJuceExponentDigits)
                    return false;
                continue;
            case At::between: break;
        }

        at = At::between;
        if (c == '"' || c == '\'')
        {
            quote = c;
            at = At::string;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonNesting)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            if (--depth <= 0)
                return true;
        }
        else if (c == ':')
        {
            if (++colons > maxJsonKeys)
                return false;
        }
        else if (c == '-')
        {
            at = At::minus;
        }
        else if (isDigit (c))
        {
            at = At::integer;
            digits = 1;
        }
    }

    return true;
}

namespace
{
// JUCE's reader, as juce::JSON::parse calls it, over a copy of the text that ends in zero bytes of
// its own: after a minus sign it reads one character without looking, even the zero that ends the
// text, and the next one after it.
juce::var readWithJucesReader (const juce::String& text)
{
    const auto size = text.getNumBytesAsUTF8();
    std::vector<char> copy (size + 8, 0);
    std::memcpy (copy.data(), text.toRawUTF8(), size);

    // fromString reads one value of any kind; juce::JSON::parse takes only an object or an array.
    const auto value = juce::JSON::fromString (juce::StringRef (juce::CharPointer_UTF8 (copy.data())));
    return value.isObject() || value.isArray() ? value : juce::var();
}
} // namespace

juce::var parseJsonText (const juce::String& text)
{
    auto strict = parseStrictJsonText (text);
    if (! strict.isVoid() || ! isSafeForJuceJsonReader (text))
        return strict;
    return withSurrogatePairsJoined (readWithJucesReader (text));
}
