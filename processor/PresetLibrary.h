#pragma once
// The preset library: the factory presets built into the program, then the user presets found as
// JSON files in the user preset folder.

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "PresetFormat.h"
#include "ReaderBounds.h"

// One entry of the library. Entries are never edited: loading parses a fresh Preset from json.
struct PresetEntry
{
    juce::String name;
    juce::String category; // the factory preset's category; "User" for every user preset
    // The parsed document; of a document larger than a saved preset, the sound it gives in the
    // form presetToVar writes, with only the settings that take effect when it is applied: what
    // loading reads of it, so that an entry stays small whatever its file held.
    juce::var json;
    bool isFactory = false;
    juce::String filePath; // full path of the user file; empty for factory presets
};

// What a rescan of the user folder remembers of each file it looked at, so that the next one
// reads again only what changed: a file that is still the same file, of the same size and with
// the same times, and that had not been changed for a while when it was read, holds what it held
// then. Changing a file's contents always sets its change time, which no program can set back.
struct UserFolderScan
{
    // A file is trusted to be unchanged only when its stamp is older than this at the time it was
    // read: file systems keep times in steps (some of whole seconds), so a change made in the same
    // step as the last one could leave the same stamp.
    static constexpr juce::int64 settlingNs = 3'000'000'000;

    struct Stamp
    {
        juce::int64 device = 0, inode = 0, size = 0;
        juce::int64 modifiedNs = 0, changedNs = 0; // since 1970, in nanoseconds
        bool operator== (const Stamp& other) const noexcept;
    };

    struct File
    {
        Stamp stamp;
        bool settled = false;             // changed long enough before it was read to be trusted
        std::optional<PresetEntry> entry; // none for a file that holds no preset
    };

    std::unordered_map<std::string, File> files; // by full path
};

// The name a user preset file lists under: its "name", within the name bound, or the file name
// without its extension when it has none.
juce::String storedPresetName (const juce::File& file, const juce::var& json);

// "Fenwright/Morvane/Presets" under the user's application-data folder, shared by both programs.
juce::File presetFolder();

// The file in presetFolder that a preset of this name is saved to: the name made legal for the file
// system, plus ".json".
juce::File userPresetFile (const juce::String& name);

// The parsed document of a user preset file, or a void value for a file that cannot be read, is
// no regular file, is larger than maxPresetFileBytes or is refused by parseJsonText.
juce::var readPresetFile (const juce::File& file);

// Why a user preset of this name cannot be saved, as a sentence for the save dialog to show; empty
// when the name is fine. saveUserPreset refuses exactly the names this finds fault with: names of
// which no character may stand in a file name (such as "*", "?" or an empty name, whose files
// would all be called ".json"), names whose file name would exceed 255 bytes, and names longer
// than maxPresetTextLength characters.
juce::String userPresetNameProblem (const juce::String& name);
