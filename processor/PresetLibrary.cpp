#include "PresetLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "EmbeddedResources.h"
#include "FileReplacement.h"
#include "MorvaneProcessor.h"
#include "UntrustedInput.h"

namespace
{
bool isFactoryIdentifier (const juce::String& id)
{
    if (! id.endsWith ("_json"))
        return false;

    const auto rest = id.trimCharactersAtStart ("_");
    for (int i = 0; i < juce::jmin (2, rest.length()); ++i)
        if (! juce::CharacterFunctions::isDigit (rest[i]))
            return false;
    return true;
}

// The order of user entries: by full path without regard to letter case; paths that differ only
// in case (two files on this system) keep a fixed order.
bool comesBefore (const juce::String& pathA, const juce::String& pathB)
{
    const int folded = pathA.compareIgnoreCase (pathB);
    return folded != 0 ? folded < 0 : pathA.compare (pathB) < 0;
}

// Files up to this size are kept as parsed: a preset the program saves takes a few kilobytes,
// and rewriting every document would cost a tenth of a second per thousand files at the start.
constexpr juce::int64 maxDocumentKeptWhole = 16 * 1024;

// What an entry keeps of a parsed document of a file of that size: a small one as it is, a larger
// one as the sound loading it gives, written out again with only the settings that take effect
// (a setting whose value is no finite number counts as absent when a preset is applied, as here).
juce::var keptDocument (const juce::var& json, juce::int64 fileBytes)
{
    if (fileBytes <= maxDocumentKeptWhole)
        return json;

    auto preset = presetFromVar (json);
    juce::NamedValueSet used;
    for (const auto& row : settingInfos())
        if (const auto number = presetSettingValue (preset, row.id))
            used.set (row.id, *number);
    preset.settings = std::move (used);
    return presetToVar (preset);
}

PresetEntry userEntry (const juce::File& file, const juce::var& json, juce::int64 fileBytes)
{
    PresetEntry entry;
    entry.name = storedPresetName (file, json);
    entry.category = "User";
    entry.json = keptDocument (json, fileBytes);
    entry.isFactory = false;
    entry.filePath = file.getFullPathName();
    return entry;
}

// The parsed text of a preset file's bytes.
juce::var parsePresetData (const juce::MemoryBlock& data)
{
    return parseJsonText (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
}

// The entry of a user file as a full rescan makes it, or none for a file that holds no preset.
std::optional<PresetEntry> readUserEntry (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! readRegularFile (file, maxPresetFileBytes, data))
        return {};
    if (const auto json = parsePresetData (data); json.getDynamicObject() != nullptr)
        return userEntry (file, json, (juce::int64) data.getSize());
    return {};
}

juce::int64 nanoseconds (const timespec& t) noexcept { return (juce::int64) t.tv_sec * 1'000'000'000 + t.tv_nsec; }

// A file of the user folder that may hold a preset, with its stamp when it could be looked at.
struct ListedFile
{
    juce::File file;
    juce::String name;
    std::optional<UserFolderScan::Stamp> stamp;
};

// The folder's "*.json" files (the name matched without regard to letter case, hidden files
// included, symbolic links followed), everything but folders, as juce::File::findChildFiles
// lists them, each looked at once.
std::vector<ListedFile> listUserFiles (const juce::File& folder)
{
    std::vector<ListedFile> files;
    DIR* directory = opendir (folder.getFullPathName().toRawUTF8());
    if (directory == nullptr)
        return files;

    while (const auto* item = readdir (directory))
    {
        auto name = juce::String::fromUTF8 (item->d_name);
        if (name == "." || name == ".." || ! name.matchesWildcard ("*.json", true))
            continue;

        // "./" keeps a name that begins with "~" from being read as a home folder.
        ListedFile listed { folder.getChildFile ("./" + name), name, {} };
        struct stat info = {};
        if (stat (listed.file.getFullPathName().toRawUTF8(), &info) == 0)
        {
            if (S_ISDIR (info.st_mode))
                continue;
            listed.stamp = UserFolderScan::Stamp { (juce::int64) info.st_dev, (juce::int64) info.st_ino,
                                                   (juce::int64) info.st_size, nanoseconds (info.st_mtim),
                                                   nanoseconds (info.st_ctim) };
        }
        files.push_back (std::move (listed));
    }
    closedir (directory);
    return files;
}

void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto& range = parameter.getNormalisableRange();
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}
} // namespace

juce::String storedPresetName (const juce::File& file, const juce::var& json)
{
    return json.hasProperty ("name") ? boundedPresetText (json["name"].toString()) : file.getFileNameWithoutExtension();
}

juce::File presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Fenwright/Morvane/Presets");
}

juce::File userPresetFile (const juce::String& name)
{
    // "./" keeps a name that begins with "~" from being read as a home folder.
    return presetFolder().getChildFile ("./" + juce::File::createLegalFileName (name) + ".json");
}

juce::var readPresetFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! readRegularFile (file, maxPresetFileBytes, data))
        return {};
    return parsePresetData (data);
}

void MorvaneProcessor::loadFactoryPresets()
{
    juce::StringArray ids;
    for (int i = 0; i < resourceIdentifierCount(); ++i)
        if (isFactoryIdentifier (resourceIdentifiers()[i]))
            ids.add (resourceIdentifiers()[i]);

    ids.sort (true);

    for (const auto& id : ids)
    {
        int size = 0;
        const char* data = findResource (id.toRawUTF8(), size);
        const auto text = data != nullptr && size > 0 ? juce::String::fromUTF8 (data, size) : juce::String();
        const auto json = parseJsonText (text);

        PresetEntry entry;
        entry.name = json.getDynamicObject() != nullptr && json.hasProperty ("name")
                         ? boundedPresetText (json["name"].toString())
                         : id;
        entry.category = boundedPresetText (json.getProperty ("category", {}).toString());
        entry.json = keptDocument (json, size);
        entry.isFactory = true;
        presets.push_back (std::move (entry));
    }
}

void MorvaneProcessor::rescanUserPresets()
{
    presets.erase (std::remove_if (presets.begin(), presets.end(), [] (const PresetEntry& e) { return ! e.isFactory; }),
                   presets.end());

    UserFolderScan scan;
    const auto folder = presetFolder();
    if (! folder.isDirectory())
    {
        userFolderScan = std::move (scan);
        return;
    }

    // All lie in one folder, so their names alone give the order of their paths.
    auto files = listUserFiles (folder);
    std::sort (files.begin(), files.end(),
               [] (const ListedFile& a, const ListedFile& b) { return comesBefore (a.name, b.name); });

    // A file is read again unless the last scan read it as it stands now; the stamp is taken
    // before the read, so a change during the read is seen next time.
    const auto now = juce::Time::currentTimeMillis() * (juce::int64) 1'000'000;
    for (const auto& listed : files)
    {
        const auto& file = listed.file;
        const auto& stamp = listed.stamp;
        auto path = file.getFullPathName().toStdString();
        const auto known = userFolderScan.files.find (path);

        UserFolderScan::File scanned;
        if (stamp.has_value() && known != userFolderScan.files.end() && known->second.settled
            && known->second.stamp == *stamp)
        {
            scanned = std::move (known->second);
        }
        else
        {
            scanned.entry = readUserEntry (file);
            if (stamp.has_value())
            {
                scanned.stamp = *stamp;
                scanned.settled = stamp->modifiedNs < now - UserFolderScan::settlingNs
                                  && stamp->changedNs < now - UserFolderScan::settlingNs;
            }
        }

        if (scanned.entry.has_value())
            presets.push_back (*scanned.entry);
        scan.files.emplace (std::move (path), std::move (scanned));
    }
    userFolderScan = std::move (scan);
}

bool UserFolderScan::Stamp::operator== (const Stamp& other) const noexcept
{
    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs
           && changedNs == other.changedNs;
}

int MorvaneProcessor::getNumPrograms() { return presets.empty() ? 1 : (int) presets.size(); }

int MorvaneProcessor::getCurrentProgram() { return currentPresetIndex; }

void MorvaneProcessor::setCurrentProgram (int index) { loadPreset (index); }

const juce::String MorvaneProcessor::getProgramName (int index)
{
    return (size_t) (unsigned) index < presets.size() ? presets[(size_t) index].name : juce::String ("Init");
}

void MorvaneProcessor::loadPreset (int index)
{
    if ((size_t) (unsigned) index >= presets.size())
        return;

    currentPresetIndex = index;
    applyPreset (presetFromVar (presets[(size_t) index].json));
}

void MorvaneProcessor::applyPreset (const Preset& preset)
{
    const auto defaults = defaultKnobValues();

    for (int i = 0; i < numKnobs; ++i)
    {
        if (auto* parameter = parameters.getParameter (knobInfos[i].id))
        {
            const float value = preset.knobs[(size_t) i];
            setPlainValue (*parameter, std::isfinite (value) ? value : defaults[(size_t) i]);
        }
    }

    for (const auto& row : settingInfos())
    {
        if (row.isGlobal)
            continue;

        if (auto* parameter = parameters.getParameter (row.id))
        {
            const auto number = presetSettingValue (preset, row.id);
            const float value = number.has_value() ? (float) *number : row.defaultValue;
            setPlainValue (*parameter, std::isfinite (value) ? value : row.defaultValue);
        }
    }

    currentPresetName = boundedPresetText (preset.name);
    setCables (preset.cables);
    notifyUi (onPresetChanged);
}

Preset MorvaneProcessor::capturePreset (const juce::String& name, const juce::String& category) const
{
    Preset preset;
    preset.name = name;
    preset.category = category;

    for (int i = 0; i < numKnobs; ++i)
        preset.knobs[(size_t) i] = knobParams[i]->load();

    preset.cables = cables;

    const auto& rows = settingInfos();
    for (size_t r = 0; r < rows.size(); ++r)
    {
        if (rows[r].isGlobal)
            continue;

        const float value = settingParams[r]->load();
        if (std::abs (value - rows[r].defaultValue) > 1.0e-4f)
            preset.settings.set (rows[r].id, (double) value);
    }

    return preset;
}

namespace
{
// The longest file name, in bytes, that the usual file systems hold.
constexpr size_t maxFileNameBytes = 255;

// Writes the file whole or leaves the old one as it was; a failure comes with the system's reason,
// and a write that found no room (a full disk, a quota, a file-size limit) says the disk may be full.
juce::Result replaceFileSafely (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::String reason;
    if (replaceFileWhole (target, bytes, reason))
        return juce::Result::ok();
    for (const int noRoom : { ENOSPC, EDQUOT, EFBIG })
        if (reason == std::strerror (noRoom))
            return juce::Result::fail ("The disk took only part of the file (" + reason + "); it may be full.");
    return juce::Result::fail ("The file could not be written (" + reason + ").");
}

// Makes the preset folder, with the reason when that is impossible.
juce::Result makePresetFolder (const juce::File& folder)
{
    if (folder.exists() && ! folder.isDirectory())
        return juce::Result::fail (folder.getFullPathName() + " is a file, not a folder.");
    const auto made = folder.createDirectory();
    if (made.failed())
        return juce::Result::fail ("The folder " + folder.getFullPathName()
                                   + " could not be made: " + made.getErrorMessage());
    return made;
}
} // namespace

juce::String userPresetNameProblem (const juce::String& name)
{
    if (name.length() > maxPresetTextLength)
        return "The name is longer than " + juce::String (maxPresetTextLength) + " characters.";
    const auto legal = juce::File::createLegalFileName (name);
    if (legal.isEmpty())
        return "The name needs at least one character that a file name can hold.";
    if (legal.getNumBytesAsUTF8() + 5 > maxFileNameBytes)
        return "The name is too long for a file name.";
    return {};
}

bool MorvaneProcessor::saveUserPreset (const juce::String& name, juce::String* whyNot)
{
    const auto folder = presetFolder();
    const auto file = userPresetFile (name);

    const auto text = juce::JSON::toString (presetToVar (capturePreset (name, "User")), false, 15);
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        out.writeText (text, false, false, "\r\n");
    }

    // Whatever the name, the file must lie directly in the preset folder.
    auto outcome = juce::Result::ok();
    if (const auto nameProblem = userPresetNameProblem (name); nameProblem.isNotEmpty())
        outcome = juce::Result::fail (nameProblem);
    else if (file.getParentDirectory() != folder)
        outcome = juce::Result::fail ("The name does not make a file in the preset folder.");
    else if (outcome = makePresetFolder (folder); outcome.wasOk())
        outcome = replaceFileSafely (file, bytes);
    const bool written = outcome.wasOk();
    if (whyNot != nullptr)
        *whyNot = outcome.getErrorMessage();

    currentPresetName = boundedPresetText (name);

    // The library is the folder as it now stands, whether or not the write succeeded. The save is
    // done only when the library lists the written file under the saved name, as the next start
    // would; that entry becomes the current one. juce::File equality is exact where file names
    // are case-sensitive, as here, so "abc.json" and "ABC.json" are two entries.
    rescanUserPresets();
    int listed = -1;
    if (written)
        for (size_t i = 0; i < presets.size(); ++i)
            if (! presets[i].isFactory && juce::File (presets[i].filePath) == file
                && presets[i].name == currentPresetName)
                listed = (int) i;
    if (listed >= 0)
        currentPresetIndex = listed;
    else if (written && whyNot != nullptr)
        *whyNot = "The file " + file.getFileName() + " was written, but it does not read back as this preset.";

    notifyUi (onPresetChanged);
    return listed >= 0;
}
