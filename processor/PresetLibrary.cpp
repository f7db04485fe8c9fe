#include "PresetLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "EmbeddedResources.h"
#include "MorvaneProcessor.h"

namespace
{
// The settings that belong to the installation rather than to a sound: presets neither set nor
// store them.
bool isGlobalSetting (const char* id) noexcept
{
    for (const char* global : { "quality", "output", "midi_out", "bend_range" })
        if (std::strcmp (id, global) == 0)
            return true;
    return false;
}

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

void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto& range = parameter.getNormalisableRange();
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}
} // namespace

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
    juce::FileInputStream stream (file);
    if (! stream.openedOk() || stream.getTotalLength() > maxPresetFileBytes)
        return {};

    // Read at most the bound, so a file that grows meanwhile is not read whole either.
    juce::MemoryBlock data;
    if (stream.readIntoMemoryBlock (data, (ssize_t) maxPresetFileBytes + 1) > (size_t) maxPresetFileBytes)
        return {};

    return parseJsonText (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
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
        entry.name = json.getDynamicObject() != nullptr && json.hasProperty ("name") ? json["name"].toString() : id;
        entry.category = json.getProperty ("category", {}).toString();
        entry.json = json;
        entry.isFactory = true;
        presets.push_back (std::move (entry));
    }
}

void MorvaneProcessor::rescanUserPresets()
{
    presets.erase (std::remove_if (presets.begin(), presets.end(), [] (const PresetEntry& e) { return ! e.isFactory; }),
                   presets.end());

    const auto folder = presetFolder();
    if (! folder.isDirectory())
        return;

    // "*.json" without regard to letter case, hidden files included.
    juce::Array<juce::File> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getFileName().matchesWildcard ("*.json", true))
            files.add (file);

    // By full path without regard to letter case; paths that differ only in case (two files on
    // this system) keep a fixed order.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const int folded = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return folded != 0 ? folded < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
    });

    for (const auto& file : files)
    {
        const auto json = readPresetFile (file);
        if (json.getDynamicObject() == nullptr)
            continue;

        PresetEntry entry;
        entry.name = json.hasProperty ("name") ? json["name"].toString() : file.getFileNameWithoutExtension();
        entry.category = "User";
        entry.json = json;
        entry.isFactory = false;
        entry.filePath = file.getFullPathName();
        presets.push_back (std::move (entry));
    }
}

int MorvaneProcessor::getNumPrograms()
{
    return presets.empty() ? 1 : (int) presets.size();
}

int MorvaneProcessor::getCurrentProgram()
{
    return currentPresetIndex;
}

void MorvaneProcessor::setCurrentProgram (int index)
{
    loadPreset (index);
}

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
        if (isGlobalSetting (row.id))
            continue;

        if (auto* parameter = parameters.getParameter (row.id))
        {
            // A value that is no finite number counts as absent, like a setting the preset omits.
            const auto* stored = preset.settings.getVarPointer (row.id);
            const float value = stored != nullptr && isFiniteNumber (*stored) ? (float) (double) *stored : row.defaultValue;
            setPlainValue (*parameter, std::isfinite (value) ? value : row.defaultValue);
        }
    }

    currentPresetName = preset.name;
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
        if (isGlobalSetting (rows[r].id))
            continue;

        const float value = settingParams[r]->load();
        if (std::abs (value - rows[r].defaultValue) > 1.0e-4f)
            preset.settings.set (rows[r].id, (double) value);
    }

    return preset;
}

namespace
{
// Writes the bytes into a hidden temporary file beside the target and moves it over the target
// only when every byte is known to be on disk, so a full disk, a file-size limit or any other
// write error leaves an existing target whole.
bool replaceFileSafely (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream stream (temporary.getFile());
        if (! stream.openedOk())
            return false;

        if (! stream.write (bytes.getData(), bytes.getSize()))
            return false;

        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }

    if (temporary.getFile().getSize() != (juce::int64) bytes.getSize())
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

bool MorvaneProcessor::saveUserPreset (const juce::String& name)
{
    const auto folder = presetFolder();
    folder.createDirectory();

    // Whatever the name, the file must lie directly in the preset folder.
    const auto file = userPresetFile (name);

    const auto text = juce::JSON::toString (presetToVar (capturePreset (name, "User")), false, 15);

    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        out.writeText (text, false, false, "\r\n");
    }

    const bool written = file.getParentDirectory() == folder && replaceFileSafely (file, bytes);

    rescanUserPresets();
    currentPresetName = name;

    // juce::File equality: exact where file names are case-sensitive, as here, so "abc.json" and
    // "ABC.json" are two entries; without regard to case where the file system ignores it.
    for (size_t i = 0; i < presets.size(); ++i)
        if (! presets[i].isFactory && juce::File (presets[i].filePath) == file)
            currentPresetIndex = (int) i;

    notifyUi (onPresetChanged);
    return written;
}
