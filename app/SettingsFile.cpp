#include "SettingsFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ReaderBounds.h"
#include "UntrustedInput.h"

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

// The line length beyond which JUCE's writer starts a new line before the next attribute.
const int juceLineWrapLength = juce::XmlElement::TextFormat().lineWrapLength;

// The bytes JUCE's writer gives one attribute, its escaped value included: " name=\"value\"".
int writtenAttributeLength (const juce::String& name, const juce::String& value)
{
    juce::XmlElement alone ("t");
    alone.setAttribute (name, value);
    return alone.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8() - 4;
}

// JUCE's writer in single-line form writes an element that follows a text as though it wrote
// lines (from indentation 0), and so does it for everything below such an element: it then
// streams its line end, which is null there, before an element child that follows no text, after
// a last child that is no text, and between attributes once their line has grown past its wrap
// length. This follows its steps and tells whether any such line end comes.
bool writesNoLineEnd (const juce::XmlElement& element, bool asLines)
{
    if (element.isTextElement())
        return true;

    if (asLines)
    {
        int lineLength = 0;
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            if (lineLength > juceLineWrapLength)
                return false;
            lineLength += writtenAttributeLength (element.getAttributeName (i), element.getAttributeValue (i));
        }
    }

    bool lastWasText = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
        {
            lastWasText = true;
            continue;
        }
        if (asLines && ! lastWasText)
            return false;
        if (! writesNoLineEnd (*child, asLines || lastWasText))
            return false;
        lastWasText = false;
    }
    return ! asLines || element.getFirstChildElement() == nullptr || lastWasText;
}

constexpr unsigned char utf8ByteOrderMark[] = { 0xef, 0xbb, 0xbf };
} // namespace

bool isJuceBase64 (const juce::String& text, juce::int64 maxBytes)
{
    static constexpr char encoding[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    const auto* p = text.toRawUTF8();
    const auto* const end = p + text.getNumBytesAsUTF8();
    juce::int64 size = 0;
    const auto* const sizeStart = p;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        if ((size = size * 10 + (*p - '0')) > maxBytes)
            return false;

    if (p == sizeStart || p == end || *p != '.')
        return false;
    ++p;

    // Six bits a character, the last one partly filled.
    if (end - p != (size * 8 + 5) / 6)
        return false;
    for (; p < end; ++p)
        if (*p == 0 || std::strchr (encoding, *p) == nullptr)
            return false;
    return true;
}

bool juceWritesOnOneLine (const juce::XmlElement& element)
{
    return writesNoLineEnd (element, false);
}

bool isSafeSettingsFile (const juce::File& file)
{
    juce::MemoryBlock contents;
    if (! readRegularFile (file, maxSettingsFileBytes, contents))
        return false;

    // JUCE's reader passes over a UTF-8 byte-order mark at the start of the file.
    auto* text = static_cast<const char*> (contents.getData());
    auto size = contents.getSize();
    if (size >= sizeof (utf8ByteOrderMark) && std::memcmp (text, utf8ByteOrderMark, sizeof (utf8ByteOrderMark)) == 0)
    {
        text += sizeof (utf8ByteOrderMark);
        size -= sizeof (utf8ByteOrderMark);
    }

    const auto xml = parseUntrustedXml (text, size);
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return false;

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        // The value as JUCE's reader takes it: child elements in their single-line form, or else
        // the attribute.
        juce::String read;
        if (auto* first = value->getFirstChildElement())
        {
            if (! juceWritesOnOneLine (*first))
                return false;
            read = first->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        }
        else
        {
            read = value->getStringAttribute ("val");
        }

        // Every save reads a value as XML again and stores what it finds as child elements, which
        // the next start writes on one line.
        if (readsAsXml (read))
        {
            if (! isSafeXmlText (read.toRawUTF8(), read.getNumBytesAsUTF8()))
                return false;
            if (const auto stored = parseUntrustedXml (read); stored != nullptr && ! juceWritesOnOneLine (*stored))
                return false;
        }

        // JUCE's standalone window decodes the saved state when it starts, without a check.
        if (value->getStringAttribute ("name") == "filterState" && read.isNotEmpty() && ! isJuceBase64 (read, maxStateBytes))
            return false;
    }

    return true;
}

namespace
{
bool existsWithoutFollowing (const juce::File& file)
{
    struct stat info {};
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

// Moves whatever is at that path to its name with ".damaged" added (or ".damaged-2" and so on).
juce::File moveAside (const juce::File& settingsFile)
{
    for (int n = 1; n < 100; ++n)
    {
        const auto aside = settingsFile.getSiblingFile (settingsFile.getFileName() + ".damaged" + (n > 1 ? "-" + juce::String (n) : juce::String()));
        if (existsWithoutFollowing (aside))
            continue;
        if (std::rename (settingsFile.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
            return aside;
        break;
    }
    return {};
}
} // namespace

juce::File setAsideDamagedSettingsFile (const juce::File& settingsFile)
{
    // Anything at that path counts, a dangling link or a FIFO included.
    if (! existsWithoutFollowing (settingsFile) || isSafeSettingsFile (settingsFile))
        return {};
    return moveAside (settingsFile);
}

juce::File settingsFileToWrite (const juce::File& settingsFile)
{
    if (! settingsFile.isSymbolicLink())
        return settingsFile;

    // A link may lead to another link: the file at the end of them is the one to replace.
    char* const resolved = realpath (settingsFile.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return settingsFile;
    const auto target = juce::File (juce::String (juce::CharPointer_UTF8 (resolved)));
    std::free (resolved);
    return target;
}

namespace
{
// How long after a change the settings are saved, as JUCE's PropertiesFile does by default.
constexpr int saveDelayMs = 3000;

juce::String errnoText()
{
    return juce::String (juce::CharPointer_UTF8 (std::strerror (errno)));
}

// The document JUCE's PropertiesFile writes: a value that reads as XML is stored as its elements.
juce::MemoryBlock juceSettingsText (juce::PropertiesFile& settings)
{
    juce::XmlElement doc ("PROPERTIES");
    const auto& all = settings.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
    {
        auto* value = doc.createNewChildElement ("VALUE");
        value->setAttribute ("name", all.getAllKeys()[i]);
        if (auto elements = juce::parseXML (all.getAllValues()[i]))
            value->addChildElement (elements.release());
        else
            value->setAttribute ("val", all.getAllValues()[i]);
    }

    juce::MemoryOutputStream text;
    doc.writeTo (text, {});
    return text.getMemoryBlock();
}
} // namespace

bool replaceFileWhole (const juce::File& file, const juce::MemoryBlock& text, juce::String& reason)
{
    if (! file.getParentDirectory().createDirectory())
    {
        reason = "its folder cannot be made";
        return false;
    }

    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = file.getSiblingFile (file.getFileNameWithoutExtension() + "_temp"
                                         + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                         + file.getFileExtension());
        fd = open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        reason = errnoText();
        return false;
    }

    // A write may put down fewer bytes than it was given; the next one then says why it stopped.
    const auto* bytes = static_cast<const char*> (text.getData());
    size_t written = 0;
    bool whole = true;
    while (written < text.getSize())
    {
        const auto got = write (fd, bytes + written, text.getSize() - written);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            whole = false;
            break;
        }
        written += (size_t) got;
    }
    if (whole && fsync (fd) != 0)
        whole = false;
    if (! whole)
        reason = errnoText();
    if (close (fd) != 0 && whole)
    {
        whole = false;
        reason = errnoText();
    }
    if (whole && std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        whole = false;
        reason = errnoText();
    }
    if (! whole)
        unlink (temporary.getFullPathName().toRawUTF8());
    return whole;
}

SavedSettings::SavedSettings (const juce::File& settingsFile, juce::PropertiesFile::Options options)
{
    // JUCE's own saves are never made; its timer, and its destructor, find nothing to do.
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    file = std::make_unique<juce::PropertiesFile> (settingsFile, options);
    startTimer (saveDelayMs);
}

SavedSettings::~SavedSettings()
{
    stopTimer();
}

bool SavedSettings::saveIfNeeded (juce::String& reason)
{
    if (! file->needsToBeSaved())
        return true;
    if (! replaceFileWhole (file->getFile(), juceSettingsText (*file), reason))
        return false;
    file->setNeedsToBeSaved (false);
    return true;
}

// A save that fails here is tried again at the next beat of the timer and at quit, which says so.
void SavedSettings::timerCallback()
{
    juce::String reason;
    saveIfNeeded (reason);
}

juce::File startMarkerFile (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".starting");
}

bool markStart (const juce::File& settingsFile)
{
    const auto marker = startMarkerFile (settingsFile);
    return marker.getParentDirectory().createDirectory() && marker.replaceWithText (juce::String ((int) getpid()), false, false, nullptr);
}

void clearStartMark (const juce::File& settingsFile)
{
    // unlink, not remove: an empty folder at that path is the user's, not a mark.
    unlink (startMarkerFile (settingsFile).getFullPathName().toRawUTF8());
}

juce::File setAsideSettingsAfterUnfinishedStart (const juce::File& settingsFile)
{
    // A mark is a regular file that a start wrote whole (JUCE writes it through a temporary file
    // it renames), holding that start's process id. One that has gone by the time it is read was
    // cleared by another copy whose start finished.
    const auto marker = startMarkerFile (settingsFile);
    struct stat info {};
    juce::MemoryBlock mark;
    if (lstat (marker.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
        || ! readRegularFile (marker, 32, mark))
        return {};

    // A start of another copy that is still under way leaves its mark in place.
    const auto pid = (pid_t) mark.toString().getIntValue();
    if (pid > 0 && pid != getpid() && (kill (pid, 0) == 0 || errno == EPERM))
        return {};

    const auto aside = existsWithoutFollowing (settingsFile) ? moveAside (settingsFile) : juce::File();
    clearStartMark (settingsFile);
    return aside;
}

bool isSettingsTemporaryName (const juce::File& settingsFile, const juce::String& fileName)
{
    const auto prefix = settingsFile.getFileNameWithoutExtension() + "_temp";
    const auto suffix = settingsFile.getFileExtension();
    if (! fileName.startsWith (prefix) || ! fileName.endsWith (suffix))
        return false;

    const auto number = fileName.substring (prefix.length(), fileName.length() - suffix.length());
    return number.isNotEmpty() && number.length() <= 16 && number.containsOnly ("0123456789abcdef");
}

int removeStaleTemporaryFiles (const juce::File& folder, const std::function<bool (const juce::String&)>& isOwnTemporaryName,
                               juce::RelativeTime minimumAge)
{
    const auto latest = (juce::Time::getCurrentTime() - minimumAge).toMilliseconds() / 1000;
    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        if (! isOwnTemporaryName (file.getFileName()))
            continue;

        struct stat info {};
        if (lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_mtime >= latest)
            continue;
        if (std::remove (file.getFullPathName().toRawUTF8()) == 0)
            ++removed;
    }
    return removed;
}
