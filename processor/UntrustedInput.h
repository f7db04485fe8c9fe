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
