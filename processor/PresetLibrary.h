#pragma once
// The preset library: the factory presets built into the program, then the user presets found as
// JSON files in the user preset folder.

#include <juce_core/juce_core.h>

#include "PresetFormat.h"
#include "ReaderBounds.h"

// One entry of the library. Entries are never edited: loading parses a fresh Preset from json.
struct PresetEntry
{
    juce::String name;
    juce::String category;  // the factory preset's category; "User" for every user preset
    juce::var json;         // the parsed document
    bool isFactory = false;
    juce::String filePath;  // full path of the user file; empty for factory presets
};

// "Fenwright/Morvane/Presets" under the user's application-data folder, shared by both programs.
juce::File presetFolder();

// The file in presetFolder that a preset of this name is saved to: the name made legal for the file
// system, plus ".json".
juce::File userPresetFile (const juce::String& name);

// The parsed document of a user preset file, or a void value for a file that cannot be read, is
// no regular file, is larger than maxPresetFileBytes or is refused by parseJsonText.
juce::var readPresetFile (const juce::File& file);

// Whether a file name is that of the temporary file a save writes into the preset folder first.
bool isPresetTemporaryName (const juce::String& fileName);

// Why a user preset of this name cannot be saved, as a sentence for the save dialog to show; empty
// when the name is fine. saveUserPreset refuses exactly the names this finds fault with: names of
// which no character may stand in a file name (such as "*", "?" or an empty name, whose files
// would all be called ".json"), and names whose file name would exceed 255 bytes.
juce::String userPresetNameProblem (const juce::String& name);
