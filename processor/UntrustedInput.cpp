#include "UntrustedInput.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <type_traits>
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
int digitValue (char c, int base) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Characters that XML does not allow but that JUCE's writer stores as character references: the
// control characters other than tab and the line ends, surrogate halves (JUCE's JSON reader makes
// them from "\u" escapes) and U+FFFE and U+FFFF.
bool isCharacterJuceWritesButXmlRefuses (long c) noexcept
{
    return (c >= 1 && c < 0x20 && c != 0x9 && c != 0xa && c != 0xd) || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe
           || c == 0xffff;
}

// The text with each character reference to such a character (complete, with at most seven
// digits) replaced by a reference to U+FFFD, so that a name JUCE wrote passes the parser; empty
// when there is none. Only references are replaced, by references, and neither holds a markup
// character, so no token of the text begins or ends elsewhere for any reader.
std::string withWrittenCharactersReplaced (const char* data, size_t size)
{
    std::string replaced;
    size_t copied = 0;
    for (size_t i = 0; i + 3 < size; ++i)
    {
        if (data[i] != '&' || data[i + 1] != '#')
            continue;

        const int base = (data[i + 2] == 'x' || data[i + 2] == 'X') ? 16 : 10;
        size_t p = i + (base == 16 ? 3 : 2);
        long value = 0;
        int digits = 0;
        for (; p < size && digits <= 7; ++p, ++digits)
        {
            const int digit = digitValue (data[p], base);
            if (digit < 0)
                break;
            value = value * base + digit;
        }
        if (p == size || data[p] != ';' || digits == 0 || digits > 7 || ! isCharacterJuceWritesButXmlRefuses (value))
            continue;

        replaced.append (data + copied, i - copied).append ("&#xFFFD;");
        copied = p + 1;
        i = p;
    }
    if (copied > 0)
        replaced.append (data + copied, size - copied);
    return replaced;
}

// What expat's handlers count while it reads a text.
struct XmlBounds
{
    XML_Parser parser = nullptr;
    const char* text = nullptr;
    int depth = 0;
    int attributes = 0;
    size_t copying = 0;

    void refuse() const { XML_StopParser (parser, XML_FALSE); }

    static void startElement (void* data, const XML_Char*, const XML_Char** attributeList)
    {
        auto& bounds = *static_cast<XmlBounds*> (data);
        if (++bounds.depth > maxXmlNesting)
            return bounds.refuse();

        for (auto** a = attributeList; *a != nullptr; a += 2)
            if (++bounds.attributes > maxXmlAttributes)
                return bounds.refuse();

        // JUCE's reader copies an attribute's value again at each reference in it: counted here
        // as the references in the whole tag times its length, which bounds that from above.
        const auto at = XML_GetCurrentByteIndex (bounds.parser);
        const auto length = (size_t) juce::jmax (0, XML_GetCurrentByteCount (bounds.parser));
        if (at < 0)
            return bounds.refuse();
        const auto references = (size_t) std::count (bounds.text + at, bounds.text + at + (std::ptrdiff_t) length, '&');
        bounds.copying += references * length;
        if (bounds.copying > maxXmlAttributeCopying)
            bounds.refuse();
    }

    static void endElement (void* data, const XML_Char*) { --static_cast<XmlBounds*> (data)->depth; }

    static void refuseDocumentType (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<XmlBounds*> (data)->refuse();
    }

    static void refuseProcessingInstruction (void* data, const XML_Char*, const XML_Char*)
    {
        static_cast<XmlBounds*> (data)->refuse();
    }
};

// Whether expat, reading the text as UTF-8 whatever its declaration says, finds one well-formed
// document within the bounds, without a document type declaration and without a processing
// instruction (the XML declaration is none).
bool isWellFormedBoundedXml (const char* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return false;

    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (
        XML_ParserCreate ("UTF-8"), &XML_ParserFree);
    if (parser == nullptr)
        return false;

    XmlBounds bounds;
    bounds.parser = parser.get();
    bounds.text = data;
    XML_SetUserData (parser.get(), &bounds);
    XML_SetElementHandler (parser.get(), XmlBounds::startElement, XmlBounds::endElement);
    XML_SetStartDoctypeDeclHandler (parser.get(), XmlBounds::refuseDocumentType);
    XML_SetProcessingInstructionHandler (parser.get(), XmlBounds::refuseProcessingInstruction);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    return XML_Parse (parser.get(), data, (int) size, XML_TRUE) == XML_STATUS_OK;
}
} // namespace

bool isSafeXmlText (const char* data, size_t size) noexcept
{
    if (data == nullptr || std::memchr (data, 0, size) != nullptr || ! isWellFormedUtf8 (data, size))
        return false;

    try
    {
        const auto replaced = withWrittenCharactersReplaced (data, size);
        return replaced.empty() ? isWellFormedBoundedXml (data, size)
                                : isWellFormedBoundedXml (replaced.data(), replaced.size());
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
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

    struct stat info = {};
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
