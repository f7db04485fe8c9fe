#pragma once
// Files and XML from outside the program (saved states, user preset files, the standalone
// settings file) are checked before JUCE's readers see them.
//
// XML: JUCE's reader trusts its input. A document type declaration lets entities expand without
// end or recurse until the stack runs out, text after a processing instruction makes it loop for
// ever, deep nesting exhausts the stack, bytes that end inside a character are read past their
// end, every distinct attribute name costs time that grows with the number already seen, and an
// attribute value is copied whole again at each reference in it. No checker of our own can be
// trusted to agree with it on every byte, so it only reads text that expat accepted.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "ReaderBounds.h"

// Well-formed UTF-8: every sequence complete and in its shortest form, nothing above U+10FFFF.
// Encoded surrogate halves are accepted: JUCE's JSON reader makes them from "\u" escapes, and a
// preset name read that way must survive a save and restore.
bool isWellFormedUtf8 (const char* data, size_t size) noexcept;

// True when the text is well-formed UTF-8 without a zero byte and expat, a strict XML parser,
// finds in it one well-formed document read as UTF-8: no document type declaration, no processing
// instruction (the XML declaration at its start is none), no entity but the five predefined ones
// and character references, nesting no deeper than maxXmlNesting, no more than maxXmlAttributes
// attributes, within maxXmlAttributeCopying. Character references to characters that XML leaves
// out but JUCE's writer stores that way (control characters, surrogate halves) are accepted.
bool isSafeXmlText (const char* data, size_t size) noexcept;

// Parses the text when isSafeXmlText allows it; null otherwise, or when it is no XML. The text
// ends at its first zero byte, if any.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* data, size_t size);
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

// Reads a whole file when it is a regular file (a symbolic link to one counts) of at most
// maxBytes; false for anything else, without waiting on a FIFO or a device.
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& contents);

// Whether the text has the form juce::MemoryBlock::fromBase64Encoding reads, "size.base64": the
// size in decimal digits alone, at most maxBytes, a ".", then exactly as many characters of JUCE's
// encoding as that size takes. JUCE allocates the size as it is written before it decodes a
// thing (a negative one aborts the program), so only such a text may be handed to it.
bool isJuceBase64 (const juce::String& text, juce::int64 maxBytes);

// Whether JUCE may read the settings file: a regular file within the bound whose text passes
// isSafeXmlText, holds a "PROPERTIES" document, whose values that JUCE reads as XML again (a
// value whose first character beyond white space is "<") pass isSafeXmlText too, and whose saved
// state ("filterState"), if any, passes isJuceBase64 within maxStateBytes.
bool isSafeSettingsFile (const juce::File& file);

// Checks the settings file before JUCE reads it. A file that fails is moved aside, to the same
// name with ".damaged" added (or ".damaged-2" and so on when that exists), so that the program
// starts with its defaults and the damaged file stays for the user. Returns the file it was moved
// to; a default juce::File when there was nothing to move (no file, or a file that is fine), or
// when the move failed.
juce::File setAsideDamagedSettingsFile (const juce::File& settingsFile);

// Whatever the next unknown input is, it must not make every start fail: the program marks that
// it is starting (a small file beside the settings file) before JUCE reads the settings file, and
// clears the mark once its window is up with the state applied.
juce::File startMarkerFile (const juce::File& settingsFile);
bool markStart (const juce::File& settingsFile);
void clearStartMark (const juce::File& settingsFile);

// When the mark of a start that never finished (a crash, or a hang the user ended) is there, moves
// the settings file aside as setAsideDamagedSettingsFile does, whatever it holds, and clears the
// mark; a mark whose process (another instance starting) still runs is left alone. Returns the
// file it was moved to; a default juce::File when there was no such mark or no settings file, or
// when the move failed.
juce::File setAsideSettingsAfterUnfinishedStart (const juce::File& settingsFile);

// Whether a file name is one of the temporary names JUCE's PropertiesFile writes the settings file
// through: the settings file's name without its extension, "_temp", a hexadecimal number (and
// perhaps a count after it), the extension.
bool isSettingsTemporaryName (const juce::File& settingsFile, const juce::String& fileName);

// A kill during a save leaves its temporary file behind. Removes from the folder (not below it)
// the regular files, symbolic links not followed, whose names the predicate calls this program's
// own temporary names and that were last changed longer ago than minimumAge. Returns how many.
int removeStaleTemporaryFiles (const juce::File& folder, const std::function<bool (const juce::String&)>& isOwnTemporaryName,
                               juce::RelativeTime minimumAge = juce::RelativeTime::minutes (1));
