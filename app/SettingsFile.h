#pragma once
// The standalone settings file's life around JUCE's PropertiesFile: the check before JUCE reads
// it, the saves (written whole, through a symbolic link), the mark of a start under way, and the
// temporary files a save ended by a kill leaves behind.

#include <juce_data_structures/juce_data_structures.h>

#include "FileReplacement.h"

#include <functional>

// Whether the saved state's text has the form juce::MemoryBlock::fromBase64Encoding reads,
// "size.base64": the size in decimal digits alone, at most maxBytes, a ".", then exactly as many
// characters of JUCE's encoding as that size takes. JUCE allocates the size as it is written
// before it decodes a thing (a negative one aborts the program), so only such a text may be
// handed to it.
bool isJuceBase64 (const juce::String& text, juce::int64 maxBytes);

// Whether a value that JUCE's PropertiesFile stores as child elements can be written out again
// in the single-line form it reads such a value into. JUCE's writer writes an element that
// follows a text in its parent, and all below it, as though it wrote lines, and streams its line
// end, null there (the program dies), where such an element has an element child that follows no
// text, a last child that is no text, or attributes beyond its line length.
bool juceWritesOnOneLine (const juce::XmlElement& element);

// Whether JUCE may read and write a settings file of this text: within the bound (a UTF-8
// byte-order mark at its start is passed over, as JUCE's reader does), passing isSafeXmlText and
// holding a "PROPERTIES" document. Each value, as JUCE's reader takes it (the "val" attribute, or
// the single-line text of its child elements, which juceWritesOnOneLine must allow), passes
// isSafeXmlText too when JUCE reads it as XML again (its first character beyond the white space
// JUCE's reader passes over is "<"), and then its elements must allow juceWritesOnOneLine at the
// next start; the saved state ("filterState"), if any, passes isJuceBase64 within maxStateBytes.
bool isSafeSettingsText (const void* data, size_t size);

// Whether the settings file is a regular file (a symbolic link to one counts) whose text passes
// isSafeSettingsText.
bool isSafeSettingsFile (const juce::File& file);

// Checks the settings file before JUCE reads it. A file that fails is moved aside, to the same
// name with ".damaged" added (or ".damaged-2" and so on when that exists), so that the program
// starts with its defaults and the damaged file stays for the user. When the settings file is a
// symbolic link, the link stays and the regular file it leads to is what is moved, beside itself;
// a link that leads nowhere yet (a dotfiles folder not yet mounted) is no damage, nor is one that
// leads to what is no regular file (SavedSettings reads neither). Returns the file it was moved
// to; a default juce::File when there was nothing to move (no file, or a file that is fine), or
// when the move failed.
juce::File setAsideDamagedSettingsFile (const juce::File& settingsFile);

// The file the saves replace: the settings file itself, or, when it is a symbolic link
// (a dotfiles folder), the path at the end of its links, whether or not a file is there yet, so
// that the link stays and its target gets the new settings.
juce::File settingsFileToWrite (const juce::File& settingsFile);

// The settings JUCE's standalone window reads and writes, in a PropertiesFile whose saves are made
// here: JUCE's own writer takes a write that the disk cut short (it is full, or a file-size limit
// stops it) for a whole one and renames the cut file over the good one. JUCE reads the file only
// when it passes isSafeSettingsFile (the program starts with its defaults otherwise). A save
// writes the values JUCE's PropertiesFile writes, each on a line in the form JUCE reads it into,
// only when the text passes isSafeSettingsText (the next start reads it, then), and through
// replaceFileWhole. Changes are saved a few seconds after they are made, as JUCE does, and by
// saveIfNeeded().
class SavedSettings : private juce::Timer
{
public:
    SavedSettings (const juce::File& settingsFile, juce::PropertiesFile::Options options);
    ~SavedSettings() override;

    juce::PropertiesFile& properties() noexcept { return *settings; }

    // The file the saves replace, as settingsFileToWrite gives it.
    juce::File fileToWrite() const { return settingsFileToWrite (path); }

    // Saves the settings when they have changed since the last save. On failure the file stays as
    // it was and the reason is given.
    bool saveIfNeeded (juce::String& reason);

private:
    void timerCallback() override;

    juce::File path;
    std::unique_ptr<juce::PropertiesFile> settings;
};

// Whatever the next unknown input is, it must not make every start fail: the program marks that
// it is starting (a small file beside the settings file, holding its process id) before JUCE reads
// the settings file, and clears the mark once its window is up with the state applied.
juce::File startMarkerFile (const juce::File& settingsFile);
bool markStart (const juce::File& settingsFile);
void clearStartMark (const juce::File& settingsFile);

// When the mark of a start that never finished (a crash, or a hang the user ended) is there, moves
// the settings file (or the regular file its link leads to) aside as setAsideDamagedSettingsFile
// does, whatever it holds, and clears the mark. A mark whose process (another copy starting) still
// runs is left alone, and so is a mark that goes while it is read (another copy's start
// finished); what is no regular file at the mark's path was never a mark and is left alone too. Returns the file it was moved to; a default
// juce::File when there was no such mark or no settings file, or when the move failed.
juce::File setAsideSettingsAfterUnfinishedStart (const juce::File& settingsFile);

// Whether a file name is one of the temporary names JUCE's PropertiesFile writes the settings file
// through, as earlier versions of the programs saved it: the settings file's name without its
// extension, "_temp", a hexadecimal number (and perhaps a count after it), the extension.
bool isSettingsTemporaryName (const juce::File& settingsFile, const juce::String& fileName);

// A kill during a save leaves its temporary file behind. Removes from the folder (not below it)
// the regular files, symbolic links not followed, whose names the predicate calls this program's
// own temporary names and that were last changed longer ago than minimumAge. Returns how many.
int removeStaleTemporaryFiles (const juce::File& folder,
                               const std::function<bool (const juce::String&)>& isOwnTemporaryName,
                               juce::RelativeTime minimumAge = juce::RelativeTime::minutes (1));
