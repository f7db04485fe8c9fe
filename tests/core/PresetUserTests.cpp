// User presets: the folder's files as library entries, bad files, saving (names, atomic replace,
// write failures), and save-then-load.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PresetTestSupport.h"

using presettest::WithTemporaryHome;

namespace
{
// Every file below the folder, as paths relative to it.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

std::vector<PresetEntry> userEntries (const MorvaneProcessor& p)
{
    std::vector<PresetEntry> entries;
    for (const auto& e : p.presets)
        if (! e.isFactory)
            entries.push_back (e);
    return entries;
}

int indexOfName (const MorvaneProcessor& p, const juce::String& name)
{
    for (size_t i = 0; i < p.presets.size(); ++i)
        if (p.presets[i].name == name)
            return (int) i;
    return -1;
}
} // namespace

class UserPresets : public WithTemporaryHome {};

TEST_F (UserPresets, PresetFolderLiesUnderTheApplicationDataFolder)
{
    EXPECT_EQ (presetFolder(), userFolder());
    MorvaneProcessor p;
    EXPECT_FALSE (userFolder().exists()); // reading creates nothing
    EXPECT_EQ (p.presets.size(), 51u);
}

TEST_F (UserPresets, JsonFilesBecomeUserEntriesAfterTheFactoryOnes)
{
    writeUserFile ("b.json", R"({"name": "Bee", "category": "Bass", "knobs": {"volume": 0.2}})");
    writeUserFile ("A.json", R"({"name": "Ay"})");
    writeUserFile ("c.txt", R"({"name": "Not a preset"})");
    writeUserFile ("noname.json", R"({"knobs": {"volume": 0.4}})");
    writeUserFile ("UPPER.JSON", R"({"name": "Upper"})");
    writeUserFile (".json", R"({"name": "Hidden"})");
    writeUserFile ("array.json", "[1, 2, 3]");
    writeUserFile ("scalar.json", "5");
    writeUserFile ("string.json", "\"text\"");
    writeUserFile ("broken.json", R"({"name": "Broken", )");
    writeUserFile ("empty.json", "");
    ASSERT_TRUE (userFolder().getChildFile ("binary.json").replaceWithData ("\xff\xfe\x00\x01\x7b", 5));
    userFolder().getChildFile ("folder.json").createDirectory();
    userFolder().getChildFile ("sub").createDirectory();
    writeUserFile ("sub/deeper.json", R"({"name": "Deeper"})");

    MorvaneProcessor p;
    const auto entries = userEntries (p);
    ASSERT_EQ (p.presets.size(), 51u + entries.size());
    for (size_t i = 0; i < 51; ++i)
        EXPECT_TRUE (p.presets[i].isFactory);

    // By path without regard to letter case: ".json", "A", "b", "noname", "UPPER".
    juce::StringArray names, files;
    for (const auto& e : entries)
    {
        names.add (e.name);
        files.add (juce::File (e.filePath).getFileName());
        EXPECT_EQ (e.category, "User");
        EXPECT_EQ (juce::File (e.filePath).getParentDirectory(), userFolder());
    }
    EXPECT_EQ (names, juce::StringArray ({ "Hidden", "Ay", "Bee", "noname", "Upper" }));
    EXPECT_EQ (files, juce::StringArray ({ ".json", "A.json", "b.json", "noname.json", "UPPER.JSON" }));
    EXPECT_EQ (p.getNumPrograms(), 56);
    EXPECT_EQ (p.getProgramName (53), "Bee");

    // The construction still loaded the first factory preset.
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.currentPresetName, "Synthe Bass");

    p.loadPreset (53);
    EXPECT_EQ (p.currentPresetName, "Bee");
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "volume"), 0.2f);
    EXPECT_TRUE (p.cables.empty());
}

TEST_F (UserPresets, NamesDifferingOnlyInLetterCaseAreTwoFilesInAFixedOrder)
{
    writeUserFile ("abc.json", R"({"name": "lower"})");
    writeUserFile ("ABC.json", R"({"name": "upper"})");
    writeUserFile ("Abc.json", R"({"name": "mixed"})");

    MorvaneProcessor p;
    juce::StringArray names;
    for (const auto& e : userEntries (p))
        names.add (e.name);
    EXPECT_EQ (names, juce::StringArray ({ "upper", "mixed", "lower" }));
}

TEST_F (UserPresets, FilesThatWouldHurtTheProgramAreSkipped)
{
    // A bracket bomb overflows the parser's stack; it must not stop the program from starting.
    writeUserFile ("bomb.json", juce::String::repeatedString ("[", 50000));
    writeUserFile ("bomb2.json", "{\"name\": \"Bomb\", \"cables\": " + juce::String::repeatedString ("[", 20000) + "}");
    writeUserFile ("deep.json", "{\"name\": \"Deep\", \"x\": " + juce::String::repeatedString ("[", 64)
                                    + juce::String::repeatedString ("]", 64) + "}");
    writeUserFile ("ok.json", "{\"name\": \"Fine\", \"x\": " + juce::String::repeatedString ("[", 60)
                                  + juce::String::repeatedString ("]", 60) + "}");

    // Larger than the bound, though valid.
    writeUserFile ("huge.json", "{\"name\": \"Huge\", \"pad\": \"" + juce::String::repeatedString ("x", (int) maxPresetFileBytes) + "\"}");
    writeUserFile ("big.json", "{\"name\": \"Big\", \"pad\": \"" + juce::String::repeatedString ("x", (int) maxPresetFileBytes - 100) + "\"}");

    // Wrong types everywhere, and values that are no finite numbers.
    writeUserFile ("types.json", R"({"name": 5, "category": "Bass", "knobs": [1, 2], "cables": {"src": "wheel_out"},
                                     "settings": "voices"})");
    writeUserFile ("nan.json", R"({"name": "NaN", "knobs": {"volume": "nan", "vco1_wave": "1e999", "lpf_cutoff": "inf",
                                     "lpf_peak": "-1e999", "hpf_cutoff": 0.25},
                                   "settings": {"dly_fb": "inf", "voices": "1e999", "rev_mix": "nan", "detune": 30}})");
    // A number beyond the range of a double reads as infinite: the file is kept, the value dropped.
    writeUserFile ("overflow.json", R"({"name": "Overflow", "knobs": {"volume": 1e999, "hpf_cutoff": 0.25}})");

    MorvaneProcessor p;
    juce::StringArray names;
    for (const auto& e : userEntries (p))
        names.add (e.name);
    EXPECT_EQ (names, juce::StringArray ({ "Big", "NaN", "Fine", "Overflow", "5" }));

    p.loadPreset (indexOfName (p, "Overflow"));
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "volume"), 0.7f);
    EXPECT_EQ (presettest::plainValue (p, "hpf_cutoff"), 0.25f);

    p.loadPreset (indexOfName (p, "NaN"));
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "volume"), 0.7f);
    EXPECT_EQ (presettest::plainValue (p, "vco1_wave"), 1.0f);
    EXPECT_EQ (presettest::plainValue (p, "lpf_cutoff"), 1.0f);
    EXPECT_EQ (presettest::plainValue (p, "lpf_peak"), 0.0f);
    EXPECT_EQ (presettest::plainValue (p, "hpf_cutoff"), 0.25f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "dly_fb"), 0.35f);
    EXPECT_EQ (presettest::plainValue (p, "voices"), 0.0f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "rev_mix"), 0.25f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "detune"), 30.0f);
    presettest::expectSaneProcessor (p);

    p.loadPreset (indexOfName (p, "5"));
    EXPECT_EQ (p.currentPresetName, "5");
    EXPECT_EQ (presettest::allValues (p)[0], 1.0f);
    presettest::expectSaneProcessor (p);
}

TEST_F (UserPresets, SavingWritesTheFileAndSelectsItsEntry)
{
    MorvaneProcessor p;
    p.loadPreset (33); // Wind Chimes
    presettest::setPlain (p, "volume", 0.5f);
    presettest::setPlain (p, "quality", 1.0f);
    presettest::setPlain (p, "output", -3.0f);
    int notified = 0;
    p.onPresetChanged = [&] { ++notified; };

    ASSERT_TRUE (p.saveUserPreset ("My Pad"));
    EXPECT_EQ (notified, 1);
    EXPECT_EQ (filesBelow (home.folder), juce::StringArray ({ ".config/Fenwright/Morvane/Presets/My Pad.json" }));

    const auto file = userFolder().getChildFile ("My Pad.json");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_FALSE (text.startsWith ("\xef\xbb\xbf"));

    const auto json = juce::JSON::parse (text);
    EXPECT_EQ (json["name"].toString(), "My Pad");
    EXPECT_EQ (json["category"].toString(), "User");
    EXPECT_EQ (json["knobs"].getDynamicObject()->getProperties().size(), numKnobs);
    EXPECT_EQ (json["cables"].size(), 4);
    const auto& settings = json["settings"].getDynamicObject()->getProperties();
    EXPECT_EQ (settings.size(), 9); // its "rev_damp" is the default, which is left out
    for (const char* global : { "quality", "output", "midi_out", "bend_range" })
        EXPECT_FALSE (settings.contains (global));

    ASSERT_EQ (p.presets.size(), 52u);
    EXPECT_EQ (p.getCurrentProgram(), 51);
    EXPECT_EQ (p.presets[51].name, "My Pad");
    EXPECT_EQ (p.presets[51].category, "User");
    EXPECT_EQ (p.currentPresetName, "My Pad");

    // Saving the same name again replaces the file and still leaves one entry.
    presettest::setPlain (p, "volume", 0.25f);
    ASSERT_TRUE (p.saveUserPreset ("My Pad"));
    EXPECT_EQ (p.presets.size(), 52u);
    EXPECT_EQ (p.getCurrentProgram(), 51);
    EXPECT_NEAR ((double) juce::JSON::parse (file)["knobs"]["volume"], 0.25, 1.0e-9);
    EXPECT_EQ (filesBelow (userFolder()), juce::StringArray ({ "My Pad.json" }));
}

TEST_F (UserPresets, SavedPresetsLoadBackAsTheSameSound)
{
    MorvaneProcessor p;
    p.loadPreset (36); // Endless Drift: cables and many settings
    presettest::setPlain (p, "lpf_cutoff", 0.123456f);
    presettest::setPlain (p, "vco2_wave", 2.0f);
    presettest::setPlain (p, "dly_fb", 0.777f);
    auto cables = p.cables;
    cables.push_back ({ findJack ("esp_env_out"), findJack ("gain_in"), "black" });
    p.setCables (cables);
    const auto before = p.capturePreset ("Keeper", "User");
    ASSERT_TRUE (p.saveUserPreset ("Keeper"));

    // A new processor finds it in the folder.
    MorvaneProcessor q;
    const int index = indexOfName (q, "Keeper");
    ASSERT_EQ (index, 51);
    q.loadPreset (index);
    EXPECT_EQ (q.capturePreset ("Keeper", "User"), before);
    EXPECT_EQ (q.cables.back().color, "black");
}

TEST_F (UserPresets, NamesNeverLeadOutOfThePresetFolder)
{
    struct Case { juce::String name; juce::String file; };
    const Case cases[] = {
        { "a/b:c", "abc.json" },
        { "../x", "..x.json" },
        { "..", "...json" },
        { "/etc/passwd", "etcpasswd.json" },
        { "CON", "CON.json" },
        { "~Pad", "~Pad.json" },
        { "~root", "~root.json" },
        { "~/escape", "~escape.json" },
        { "a\\b", "ab.json" },
        { ".", "..json" },
        { juce::String::repeatedString ("a", 300), juce::String::repeatedString ("a", 128) + ".json" },
    };

    MorvaneProcessor p;
    juce::StringArray expectedFiles;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (p.saveUserPreset (c.name));
        EXPECT_EQ (p.currentPresetName, c.name);
        ASSERT_GE (p.getCurrentProgram(), 51);
        EXPECT_EQ (juce::File (p.presets[(size_t) p.getCurrentProgram()].filePath), userFolder().getChildFile ("./" + c.file)); // "~..." is no home folder
        EXPECT_EQ (p.presets[(size_t) p.getCurrentProgram()].name, c.name);
        expectedFiles.addIfNotAlreadyThere (".config/Fenwright/Morvane/Presets/" + c.file);
    }
    expectedFiles.sort (false);
    EXPECT_EQ (filesBelow (home.folder), expectedFiles);
}

TEST_F (UserPresets, ANameTheFileSystemRefusesWritesNothing)
{
    MorvaneProcessor p;
    ASSERT_TRUE (p.saveUserPreset ("First"));
    const int index = p.getCurrentProgram();

    // 128 two-byte characters make a file name longer than the file system allows.
    const auto tooLong = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 200);
    int notified = 0;
    p.onPresetChanged = [&] { ++notified; };
    EXPECT_FALSE (p.saveUserPreset (tooLong));
    EXPECT_EQ (notified, 1);
    EXPECT_EQ (p.currentPresetName, tooLong);
    EXPECT_EQ (p.getCurrentProgram(), index);
    EXPECT_EQ (p.presets.size(), 52u);
    EXPECT_EQ (filesBelow (userFolder()), juce::StringArray ({ "First.json" }));
}

TEST_F (UserPresets, NamesThatDifferOnlyInCaseAreSavedAndSelectedSeparately)
{
    MorvaneProcessor p;
    presettest::setPlain (p, "volume", 0.1f);
    ASSERT_TRUE (p.saveUserPreset ("abc"));
    presettest::setPlain (p, "volume", 0.9f);
    ASSERT_TRUE (p.saveUserPreset ("ABC"));

    ASSERT_EQ (p.presets.size(), 53u);
    EXPECT_EQ (p.presets[51].name, "ABC");
    EXPECT_EQ (p.presets[52].name, "abc");
    EXPECT_EQ (p.getCurrentProgram(), 51);

    ASSERT_TRUE (p.saveUserPreset ("abc"));
    EXPECT_EQ (p.getCurrentProgram(), 52);

    p.loadPreset (51);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "volume"), 0.9f);
}

TEST_F (UserPresets, AFailedWriteLeavesTheOldFileWhole)
{
    MorvaneProcessor p;
    ASSERT_TRUE (p.saveUserPreset ("Keep"));
    const auto file = userFolder().getChildFile ("Keep.json");
    juce::MemoryBlock old;
    ASSERT_TRUE (file.loadFileAsData (old));
    ASSERT_GT (old.getSize(), 512u);

    p.loadPreset (3);
    presettest::setPlain (p, "volume", 0.1f);

    // A file-size limit far below the preset's size: writes beyond it fail (the signal that would
    // end the process is ignored, as a program under such a limit would see it).
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 256;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    const bool written = p.saveUserPreset ("Keep");

    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (p.getCurrentProgram(), 3); // the old entry of that file is not selected
    juce::MemoryBlock now;
    ASSERT_TRUE (file.loadFileAsData (now));
    EXPECT_EQ (now, old);
    EXPECT_EQ (filesBelow (userFolder()), juce::StringArray ({ "Keep.json" })); // no temporary file left
    EXPECT_EQ (p.currentPresetName, "Keep");
    EXPECT_EQ (p.presets.size(), 52u);

    // Without the limit the same save succeeds, replaces the file and selects its entry.
    EXPECT_TRUE (p.saveUserPreset ("Keep"));
    EXPECT_EQ (p.getCurrentProgram(), 51);
    EXPECT_NEAR ((double) juce::JSON::parse (file)["knobs"]["volume"], 0.1, 1.0e-7);
}

TEST_F (UserPresets, AFolderThatCannotBeMadeFailsTheSave)
{
    // A file where the folder should be.
    userFolder().getParentDirectory().createDirectory();
    ASSERT_TRUE (userFolder().replaceWithText ("not a folder"));

    MorvaneProcessor p;
    EXPECT_EQ (p.presets.size(), 51u);
    EXPECT_FALSE (p.saveUserPreset ("Nowhere"));
    EXPECT_EQ (p.currentPresetName, "Nowhere");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (userFolder().loadFileAsString(), "not a folder");
}

TEST_F (UserPresets, OnlyRegularFilesAreRead)
{
    writeUserFile ("real.json", R"({"name": "Real"})");
    ASSERT_EQ (symlink (userFolder().getChildFile ("real.json").getFullPathName().toRawUTF8(),
                        userFolder().getChildFile ("link.json").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("/dev/zero", userFolder().getChildFile ("zero.json").getFullPathName().toRawUTF8()), 0);
    const auto fifo = userFolder().getChildFile ("p.json");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A FIFO nobody writes to would block the reader for ever: build the library on another
    // thread, and when it has not finished after a long while, release it by opening the FIFO
    // for writing, which fails the test.
    auto names = std::async (std::launch::async, []
    {
        MorvaneProcessor p;
        juce::StringArray found;
        for (const auto& e : userEntries (p))
            found.add (e.name);
        return found;
    });
    if (names.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
    {
        ADD_FAILURE() << "reading the preset folder blocked on a FIFO";
        const int fd = open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close (fd);
    }
    EXPECT_EQ (names.get(), juce::StringArray ({ "Real", "Real" })); // link.json, real.json
}

TEST_F (UserPresets, NumericTextInAUserFileIsConverted)
{
    writeUserFile ("text.json", R"({"name": "Text", "knobs": {"volume": "0.25", "vco1_wave": "2"},
                                    "settings": {"voices": "3", "dly_fb": " 0.5", "rev_mix": "nan"}})");
    MorvaneProcessor p;
    p.loadPreset (indexOfName (p, "Text"));
    EXPECT_EQ (presettest::plainValue (p, "volume"), 0.25f);
    EXPECT_EQ (presettest::plainValue (p, "vco1_wave"), 2.0f);
    EXPECT_EQ (presettest::plainValue (p, "voices"), 3.0f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "dly_fb"), 0.5f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "rev_mix"), 0.25f);
}

TEST_F (UserPresets, NamesWhoseLegalFileNameIsEmptyAreRefused)
{
    MorvaneProcessor p;
    ASSERT_TRUE (p.saveUserPreset ("First"));
    const int index = p.getCurrentProgram();
    int notified = 0;
    p.onPresetChanged = [&] { ++notified; };

    for (const juce::String name : { "*", "?", "", "<>|?*\"#@,;^", "///" })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (userPresetNameProblem (name).isNotEmpty());
        EXPECT_FALSE (p.saveUserPreset (name));
        EXPECT_EQ (p.getCurrentProgram(), index);
    }
    EXPECT_EQ (notified, 5); // as after any save that did not write
    EXPECT_EQ (p.presets.size(), 52u);
    EXPECT_EQ (filesBelow (userFolder()), juce::StringArray ({ "First.json" }));

    // Names the file system cannot hold are told apart from names that are fine.
    EXPECT_TRUE (userPresetNameProblem (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 200)).isNotEmpty());
    for (const juce::String& name : { juce::String ("My Pad"), juce::String ("a/b:c"), juce::String ("."), juce::String::repeatedString ("a", 300) })
        EXPECT_TRUE (userPresetNameProblem (name).isEmpty()) << name;
}

TEST_F (UserPresets, LongNamesOfThreeByteCharactersAreSaved)
{
    // 80 characters of three bytes: 245 bytes with ".json", within the file system's 255.
    const auto name = juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 80);
    MorvaneProcessor p;
    EXPECT_TRUE (userPresetNameProblem (name).isEmpty());
    ASSERT_TRUE (p.saveUserPreset (name));
    EXPECT_EQ (filesBelow (userFolder()), juce::StringArray ({ name + ".json" }));
    EXPECT_EQ (p.presets[(size_t) p.getCurrentProgram()].name, name);
}

TEST_F (UserPresets, ASaveAddsTheOneFileItWroteAndReadsNothingElse)
{
    writeUserFile ("A.json", R"({"name": "Ay"})");
    writeUserFile ("c.json", R"({"name": "Cee"})");
    MorvaneProcessor p;

    // Files that appear or change behind the library's back show up at the next start only.
    writeUserFile ("b2.json", R"({"name": "Bee two"})");
    writeUserFile ("c.json", R"({"name": "Cee changed"})");
    presettest::setPlain (p, "volume", 0.3f);
    ASSERT_TRUE (p.saveUserPreset ("B"));

    juce::StringArray names;
    for (const auto& e : userEntries (p))
        names.add (e.name);
    EXPECT_EQ (names, juce::StringArray ({ "Ay", "B", "Cee" }));
    EXPECT_EQ (p.getCurrentProgram(), 52);

    // The new entry is what the next start reads from that file, in the place it reads it.
    MorvaneProcessor q;
    const auto& saved = p.presets[52];
    const auto& read = q.presets[(size_t) indexOfName (q, "B")];
    EXPECT_EQ (indexOfName (q, "B"), 52);
    EXPECT_EQ (saved.filePath, read.filePath);
    EXPECT_EQ (saved.category, read.category);
    EXPECT_FALSE (saved.isFactory);
    EXPECT_EQ (juce::JSON::toString (saved.json), juce::JSON::toString (read.json));

    // Saving over an existing file replaces its entry where it stands.
    presettest::setPlain (p, "volume", 0.6f);
    ASSERT_TRUE (p.saveUserPreset ("A"));
    EXPECT_EQ (p.getCurrentProgram(), 51);
    EXPECT_EQ (p.presets[51].name, "A");
    EXPECT_EQ (p.presets.size(), 54u);
    EXPECT_NEAR ((double) p.presets[51].json["knobs"]["volume"], 0.6, 1.0e-7);
}
