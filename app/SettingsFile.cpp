#include "SettingsFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileReplacement.h"
#include "ReaderBounds.h"
#include "UntrustedInput.h"

namespace
{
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

// How JUCE's PropertiesFile stores a value as it saves it: a value that JUCE's reader takes as
// XML (its first character beyond the white space that reader passes over is "<") and reads into
// elements is stored as those elements, any other as text. A value that reads as XML but is no
// text isSafeXmlText allows, or whose elements JUCE could not write out again on one line, is
// refused: JUCE's reader may hang or crash on it, as the device setup and at every save.
enum class StoredForm
{
    text,
    elements,
    refused
};

StoredForm storedForm (const juce::String& value, std::unique_ptr<juce::XmlElement>* elements = nullptr)
{
    // The very step JUCE's reader takes, so that both pass over the same characters.
    auto start = value.getCharPointer();
    start.incrementToEndOfWhitespace();
    if (*start != '<')
        return StoredForm::text;

    const juce::String xml (start);
    if (! isSafeXmlText (xml.toRawUTF8(), xml.getNumBytesAsUTF8()))
        return StoredForm::refused;
    auto parsed = parseUntrustedXml (xml);
    if (parsed == nullptr)
        return StoredForm::text;
    if (! juceWritesOnOneLine (*parsed))
        return StoredForm::refused;
    if (elements != nullptr)
        *elements = std::move (parsed);
    return StoredForm::elements;
}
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

bool juceWritesOnOneLine (const juce::XmlElement& element) { return writesNoLineEnd (element, false); }

bool isSafeSettingsText (const void* data, size_t size)
{
    if ((juce::int64) size > maxSettingsFileBytes)
        return false;

    // JUCE's reader passes over a UTF-8 byte-order mark at the start of the file.
    auto* text = static_cast<const char*> (data);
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

        // Every save reads a value as XML again, and so does the window the device setup.
        if (storedForm (read) == StoredForm::refused)
            return false;

        // JUCE's standalone window decodes the saved state when it starts, without a check.
        if (value->getStringAttribute ("name") == "filterState" && read.isNotEmpty()
            && ! isJuceBase64 (read, maxStateBytes))
            return false;
    }

    return true;
}

bool isSafeSettingsFile (const juce::File& file)
{
    juce::MemoryBlock contents;
    return readRegularFile (file, maxSettingsFileBytes, contents)
           && isSafeSettingsText (contents.getData(), contents.getSize());
}

namespace
{
bool existsWithoutFollowing (const juce::File& file)
{
    struct stat info = {};
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

// What goes aside when the settings file must: whatever is at its path, or, when that is a
// symbolic link, the regular file it leads to, so that the link stays. None when such a link leads
// nowhere yet (a dotfiles folder not yet mounted), or to what is no regular file.
juce::File fileToSetAside (const juce::File& settingsFile)
{
    if (! existsWithoutFollowing (settingsFile))
        return {};
    if (! settingsFile.isSymbolicLink())
        return settingsFile;

    const auto end = endOfSymbolicLinks (settingsFile);
    struct stat info = {};
    if (end == juce::File() || stat (end.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};
    return end;
}

// Moves whatever is at that path to its name with ".damaged" added (or ".damaged-2" and so on).
juce::File moveAside (const juce::File& file)
{
    for (int n = 1; n < 100; ++n)
    {
        const auto aside = file.getSiblingFile (file.getFileName() + ".damaged"
                                                + (n > 1 ? "-" + juce::String (n) : juce::String()));
        if (existsWithoutFollowing (aside))
            continue;
        if (std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
            return aside;
        break;
    }
    return {};
}
} // namespace

juce::File setAsideDamagedSettingsFile (const juce::File& settingsFile)
{
    // Anything at that path counts, a FIFO or a folder included.
    const auto file = fileToSetAside (settingsFile);
    if (file == juce::File() || isSafeSettingsFile (file))
        return {};
    return moveAside (file);
}

juce::File settingsFileToWrite (const juce::File& settingsFile)
{
    if (! settingsFile.isSymbolicLink())
        return settingsFile;
    const auto end = endOfSymbolicLinks (settingsFile);
    return end == juce::File() ? settingsFile : end;
}

namespace
{
// How long after a change the settings are saved, as JUCE's PropertiesFile does by default.
constexpr int saveDelayMs = 3000;

// The document JUCE's PropertiesFile writes, a value that reads as XML stored as its elements, but
// each value on a line of its own in the single-line form JUCE reads it into: JUCE's indented form
// of a value with many deep elements may be many times larger than the file it was read from.
juce::MemoryBlock settingsText (juce::PropertiesFile& settings)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    const auto& all = settings.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
    {
        juce::XmlElement value ("VALUE");
        value.setAttribute ("name", all.getAllKeys()[i]);
        std::unique_ptr<juce::XmlElement> elements;
        if (storedForm (all.getAllValues()[i], &elements) == StoredForm::elements)
            value.addChildElement (elements.release());
        else
            value.setAttribute ("val", all.getAllValues()[i]);
        text << "  " << value.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "\n";
    }
    text << "</PROPERTIES>\n";
    return text.getMemoryBlock();
}
} // namespace

SavedSettings::SavedSettings (const juce::File& settingsFile, juce::PropertiesFile::Options options)
    : path (settingsFile)
{
    // JUCE's own saves are never made; its timer, and its destructor, find nothing to do.
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;

    // JUCE reads only a file that passes the check; one that could not be moved aside, or what a
    // link leads to that is no regular file, leaves the defaults.
    settings = std::make_unique<juce::PropertiesFile> (isSafeSettingsFile (settingsFile) ? settingsFile : juce::File(),
                                                       options);
    startTimer (saveDelayMs);
}

SavedSettings::~SavedSettings() { stopTimer(); }

bool SavedSettings::saveIfNeeded (juce::String& reason)
{
    if (! settings->needsToBeSaved())
        return true;

    const auto text = settingsText (*settings);
    if (! isSafeSettingsText (text.getData(), text.getSize()))
    {
        reason = "the next start would refuse what it would write";
        return false;
    }
    if (! path.getParentDirectory().createDirectory())
    {
        reason = "its folder cannot be made";
        return false;
    }
    if (! replaceFileWhole (path, text, reason))
        return false;
    settings->setNeedsToBeSaved (false);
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
    return marker.getParentDirectory().createDirectory()
           && marker.replaceWithText (juce::String ((int) getpid()), false, false, nullptr);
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
    struct stat info = {};
    juce::MemoryBlock mark;
    if (lstat (marker.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
        || ! readRegularFile (marker, 32, mark))
        return {};

    // A start of another copy that is still under way leaves its mark in place.
    const auto pid = (pid_t) mark.toString().getIntValue();
    if (pid > 0 && pid != getpid() && (kill (pid, 0) == 0 || errno == EPERM))
        return {};

    const auto file = fileToSetAside (settingsFile);
    const auto aside = file != juce::File() ? moveAside (file) : juce::File();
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

int removeStaleTemporaryFiles (const juce::File& folder,
                               const std::function<bool (const juce::String&)>& isOwnTemporaryName,
                               juce::RelativeTime minimumAge)
{
    const auto latest = (juce::Time::getCurrentTime() - minimumAge).toMilliseconds() / 1000;
    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        if (! isOwnTemporaryName (file.getFileName()))
            continue;

        struct stat info = {};
        if (lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
            || info.st_mtime >= latest)
            continue;
        if (std::remove (file.getFullPathName().toRawUTF8()) == 0)
            ++removed;
    }
    return removed;
}
