#pragma once
// Files and XML from outside the program (saved states, user preset files, the standalone
// settings file) are checked before JUCE's readers see them.
//
// XML: JUCE's reader trusts its input: a document type declaration lets entities
// expand without end or recurse until the stack runs out, text after a processing instruction
// makes it loop for ever, deep nesting exhausts the stack, bytes that end inside a character are
// read past their end, every distinct attribute name costs time that grows with the number
// already seen, and an attribute value is copied whole again at each reference in it.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Deepest element nesting and most attributes in all that a checked document may have; the saved
// state needs 2 levels and about 140 attributes, the settings file about 4 levels and 30.
constexpr int maxXmlNesting = 64;
constexpr int maxXmlAttributes = 4096;

// Most bytes the reader may copy for the references in attribute values: the number of references
// in a value times its length, summed over the document. A state with a few hundred cables (twelve
// references each in their text) needs well under a tenth of it.
constexpr size_t maxXmlAttributeCopying = (size_t) 1 << 30;

// Well-formed UTF-8: every sequence complete and in its shortest form, nothing above U+10FFFF.
// Encoded surrogate halves are accepted: JUCE's JSON reader makes them from "\u" escapes, and a
// preset name read that way must survive a save and restore.
bool isWellFormedUtf8 (const char* data, size_t size) noexcept;

// True when the text is well-formed UTF-8 without a zero byte; has no document type declaration
// and no markup declaration of any kind ("<!" other than a comment or a CDATA section); no
// processing instruction but an XML declaration at its start; no entity reference but the five
// predefined ones and character references to characters; nests no deeper than maxXmlNesting,
// holds no more than maxXmlAttributes attributes and stays within maxXmlAttributeCopying.
bool isSafeXmlText (const char* data, size_t size) noexcept;

// Parses the text when isSafeXmlText allows it; null otherwise, or when it is no XML. The text
// ends at its first zero byte, if any.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* data, size_t size);
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

// Reads a whole file when it is a regular file (a symbolic link to one counts) of at most
// maxBytes; false for anything else, without waiting on a FIFO or a device.
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& contents);

// The standalone programs' settings file is read by JUCE's PropertiesFile when the program starts.
// A settings file larger than this is not read.
constexpr juce::int64 maxSettingsFileBytes = 4 << 20;

// Whether JUCE may read the settings file: a regular file within the bound whose text passes
// isSafeXmlText, holds a "PROPERTIES" document, and whose values that JUCE reads as XML again (a
// value whose first character beyond white space is "<") pass isSafeXmlText too.
bool isSafeSettingsFile (const juce::File& file);

// Checks the settings file before JUCE reads it. A file that fails is moved aside, to the same
// name with ".damaged" added (or ".damaged-2" and so on when that exists), so that the program
// starts with its defaults and the damaged file stays for the user. Returns the file it was moved
// to; a default juce::File when there was nothing to move (no file, or a file that is fine), or
// when the move failed.
juce::File setAsideDamagedSettingsFile (const juce::File& settingsFile);
