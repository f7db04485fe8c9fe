#include "UntrustedInput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

bool isWellFormedUtf8 (const char* data, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);

    for (size_t i = 0; i < size;)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // 0x80..0xC1 are continuation bytes or lead two-byte overlong forms; above 0xF4 lies
        // beyond U+10FFFF.
        if (lead < 0xc2 || lead > 0xf4)
            return false;

        const size_t length = lead < 0xe0 ? 2 : (lead < 0xf0 ? 3 : 4);
        if (size - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

        const unsigned char second = bytes[i + 1];
        if ((lead == 0xe0 && second < 0xa0) || (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f))
            return false;

        i += length;
    }

    return true;
}

namespace
{
bool startsWith (const char* p, const char* end, const char* prefix) noexcept
{
    const size_t length = std::strlen (prefix);
    return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
}

// The position just past the first occurrence of the mark at or after p, or null.
const char* pastNext (const char* p, const char* end, const char* mark) noexcept
{
    const size_t length = std::strlen (mark);
    for (; (size_t) (end - p) >= length; ++p)
        if (std::memcmp (p, mark, length) == 0)
            return p + length;
    return nullptr;
}

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

int hexValue (char c) noexcept
{
    if (isDigit (c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An entity reference at p ('&'): one of the five predefined entities, or a character reference
// to a character other than U+0000. Returns the position past its ';', or null.
const char* pastReference (const char* p, const char* end) noexcept
{
    for (const char* predefined : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (startsWith (p, end, predefined))
            return p + std::strlen (predefined);

    if (! startsWith (p, end, "&#"))
        return nullptr;

    p += 2;
    const bool hex = p < end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;

    long value = 0;
    int digits = 0;
    for (; p < end && *p != ';'; ++p, ++digits)
    {
        const int digit = hex ? hexValue (*p) : (isDigit (*p) ? *p - '0' : -1);
        if (digit < 0 || digits >= 7)
            return nullptr;
        value = value * (hex ? 16 : 10) + digit;
    }

    if (p == end || digits == 0 || value == 0 || value > 0x10ffff)
        return nullptr;
    return p + 1;
}
} // namespace

bool isSafeXmlText (const char* data, size_t size) noexcept
{
    if (data == nullptr || std::memchr (data, 0, size) != nullptr || ! isWellFormedUtf8 (data, size))
        return false;

    const char* p = data;
    const char* const end = data + size;

    // An XML declaration may come first, after white space only.
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    if (startsWith (p, end, "<?xml"))
    {
        p = pastNext (p + 5, end, "?>");
        if (p == nullptr)
            return false;
    }

    int depth = 0, attributes = 0;
    size_t copying = 0;

    while (p < end)
    {
        if (*p == '&')
        {
            p = pastReference (p, end);
            if (p == nullptr)
                return false;
            continue;
        }

        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
            p = pastNext (p + 4, end, "-->");
        else if (startsWith (p, end, "<![CDATA["))
            p = pastNext (p + 9, end, "]]>");
        else if (startsWith (p, end, "<!") || startsWith (p, end, "<?"))
            return false;
        else if (startsWith (p, end, "</"))
        {
            // A closing tag without its opening one ends the reading; counting it as no level
            // keeps the count from running below the real nesting.
            depth = depth > 0 ? depth - 1 : 0;
            p = pastNext (p + 2, end, ">");
        }
        else
        {
            if (++depth > maxXmlNesting)
                return false;

            // Through the tag: quoted values may hold references; markup between the attributes
            // (which the reader would skip as it skips white space) is refused.
            ++p;
            char quote = 0, previous = 0;
            const char* valueStart = nullptr;
            size_t references = 0;
            for (;;)
            {
                if (p == end)
                    return false;

                const char c = *p;
                if (quote != 0)
                {
                    if (c == quote)
                    {
                        quote = 0;
                        copying += references * (size_t) (p - valueStart);
                        if (copying > maxXmlAttributeCopying)
                            return false;
                    }
                    else if (c == '&')
                    {
                        p = pastReference (p, end);
                        if (p == nullptr)
                            return false;
                        ++references;
                        previous = ';';
                        continue;
                    }
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                    valueStart = p;
                    references = 0;
                    if (++attributes > maxXmlAttributes)
                        return false;
                }
                else if (c == '<' || c == '&')
                {
                    return false;
                }
                else if (c == '>')
                {
                    if (previous == '/')
                        --depth; // "/>" closes the tag again
                    ++p;
                    break;
                }
                previous = c;
                ++p;
            }
        }

        if (p == nullptr)
            return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* data, size_t size)
{
    if (data == nullptr)
        return {};

    // The text ends at its first zero byte, as it does once it is a juce::String.
    if (const auto* zero = static_cast<const char*> (std::memchr (data, 0, size)))
        size = (size_t) (zero - data);

    if (size > (size_t) std::numeric_limits<int>::max() || ! isSafeXmlText (data, size))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (data, (int) size));
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    return parseUntrustedXml (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& contents)
{
    contents.reset();

    // Opened without waiting (a FIFO nobody writes to would block for ever), then read only when
    // it is a regular file, and at most to the bound, so a file that grows meanwhile is not read
    // whole either.
    const int fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info {};
    bool readable = fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes;
    while (readable)
    {
        char chunk[65536];
        const auto got = read (fd, chunk, sizeof (chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            readable = got == 0;
            break;
        }
        contents.append (chunk, (size_t) got);
        readable = (juce::int64) contents.getSize() <= maxBytes;
    }
    close (fd);

    if (! readable)
        contents.reset();
    return readable;
}

namespace
{
// Whether JUCE's reader would take the text as XML: its first character that is neither ASCII
// white space nor beyond ASCII (JUCE may count some of those as white space) is "<".
bool readsAsXml (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '<')
            return true;
        if (c > 127 || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return false;
    }
    return false;
}
} // namespace

bool isSafeSettingsFile (const juce::File& file)
{
    juce::MemoryBlock contents;
    if (! readRegularFile (file, maxSettingsFileBytes, contents))
        return false;

    const auto xml = parseUntrustedXml (static_cast<const char*> (contents.getData()), contents.getSize());
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return false;

    // Values stored as an attribute; a value stored as a child element is written out again by
    // JUCE's own writer, which leaves nothing unsafe in it.
    for (auto* value : xml->getChildIterator())
        if (const auto text = value->getStringAttribute ("val"); readsAsXml (text) && ! isSafeXmlText (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;

    return true;
}

juce::File setAsideDamagedSettingsFile (const juce::File& settingsFile)
{
    // Anything at that path counts, a dangling link or a FIFO included.
    struct stat info {};
    if (lstat (settingsFile.getFullPathName().toRawUTF8(), &info) != 0 || isSafeSettingsFile (settingsFile))
        return {};

    for (int n = 1; n < 100; ++n)
    {
        const auto aside = settingsFile.getSiblingFile (settingsFile.getFileName() + ".damaged" + (n > 1 ? "-" + juce::String (n) : juce::String()));
        if (lstat (aside.getFullPathName().toRawUTF8(), &info) == 0)
            continue;
        if (std::rename (settingsFile.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
            return aside;
        break;
    }
    return {};
}
