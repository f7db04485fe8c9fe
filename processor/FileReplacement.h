#pragma once
// The one writer of files that are written whole (user presets, the standalone settings file):
// the new text goes to a temporary file beside the file it replaces and takes its place only once
// every byte of it is on disk, so a full disk, a file-size limit or a kill leaves the old file as
// it was.

#include <juce_core/juce_core.h>

// The path a write to this one reaches: the end of its symbolic links (a link may lead to another),
// whether or not anything is there yet, or the path itself when it is no link or when the folder
// its links end in is missing. A default juce::File when the links go round in a loop.
juce::File endOfSymbolicLinks (const juce::File& file);

// Writes the bytes to the file at the end of its symbolic links, so that a link stays a link,
// through a temporary file beside that file (under the name isReplacementTemporaryName knows)
// that is written whole, synced and only then renamed over it. The new file keeps the mode of the
// one it replaces (readable by its owner at least, so that it can be read back); a new one gets
// 0644 less the umask. What is there and no regular file (a folder, a FIFO, a device) is not
// replaced, and no folder is made. On failure the file stays as it was, no temporary file is left,
// and the reason is given.
bool replaceFileWhole (const juce::File& file, const juce::MemoryBlock& bytes, juce::String& reason);

// Whether a file name is the temporary name replaceFileWhole writes through: ".save-", sixteen
// lowercase hexadecimal digits, ".tmp". It is short whatever the file is called.
bool isReplacementTemporaryName (const juce::String& fileName);
