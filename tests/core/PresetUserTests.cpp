// User presets: the folder's files as library entries, bad files, saving (names, atomic replace,
// write failures), and save-then-load.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <thread>
#include <sys/fsuid.h>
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

class UserPresets : public WithTemporaryHome
{};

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
    writeUserFile ("huge.json", "{\"name\": \"Huge\", \"pad\": \""
                                    + juce::String::repeatedString ("x", (int) maxPresetFileBytes) + "\"}");
    writeUserFile ("big.json", "{\"name\": \"Big\", \"pad\": \""
                                   + juce::String::repeatedString ("x", (int) maxPresetFileBytes - 100) + "\"}");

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
    struct Case
    {
        juce::String name;
        juce::String file;
    };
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
        EXPECT_EQ (juce::File (p.presets[(size_t) p.getCurrentProgram()].filePath),
                   userFolder().getChildFile ("./" + c.file)); // "~..." is no home folder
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

TEST_F (UserPresets, EverySavedNameAndHandEditedFileIsListedAtOnceAndAtTheNextStart)
{
    // Names whose texts JUCE's writer escapes as only JUCE's reader reads them ("\a"), with what a
    // string may hold in any number: digit runs, brackets, quotes, colons.
    const auto bell = juce::String::charToString ((juce::juce_wchar) 7);
    const auto repeated = [] (const char* piece, int count) { return juce::String::repeatedString (piece, count); };
    const juce::String names[] = {
        "Take 20261217103000 " + bell,
        repeated ("[", 60) + bell,
        repeated ("{", 65) + bell + "'",
        "Say \"" + repeated ("]", 70) + "\" " + bell + "\\",
        repeated (":", 100) + "x" + bell + repeated ("9", 20),
    };
    // Each sound has the most cables, coloured with the name, and is saved as a preset and as a
    // state.
    MorvaneProcessor p;
    std::vector<std::vector<Cable>> patches;
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.substring (0, 30));
        p.setCables (
            std::vector<Cable> ((size_t) maxPatchCables, { findJack ("pink_out"), findJack ("lpf_cut_in"), name }));
        patches.push_back (p.cables);
        juce::String whyNot;
        ASSERT_TRUE (p.saveUserPreset (name, &whyNot)) << whyNot;
        EXPECT_EQ (p.presets[(size_t) p.getCurrentProgram()].name, name);

        const auto state = presettest::stateOf (p);
        MorvaneProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.currentPresetName, name);
        EXPECT_EQ (restored.cables, patches.back());
    }

    // Hand edits that JUCE's reader takes: a trailing comma, single quotes.
    const std::pair<const char*, juce::String> files[] = {
        { "digits.json", R"({"name": "Take 2026121710300", "knobs": {"volume": 0.25,},})" },
        { "braces.json", R"({"name": ")" + repeated ("{", 65) + R"(",})" },
        { "single.json", R"({"name": 'It"s )" + repeated ("[", 70) + R"(', "cables": [],})" },
    };
    for (const auto& [fileName, text] : files)
        writeUserFile (fileName, text);

    MorvaneProcessor next;
    EXPECT_EQ (userEntries (next).size(), std::size (names) + std::size (files));
    for (size_t i = 0; i < std::size (names); ++i)
    {
        next.loadPreset (indexOfName (next, names[i]));
        EXPECT_EQ (next.currentPresetName, names[i]);
        EXPECT_EQ (next.cables, patches[i]) << names[i].substring (0, 30);
    }
    for (const auto& [fileName, text] : files)
    {
        const auto name = juce::JSON::parse (text)["name"].toString();
        ASSERT_TRUE (name.isNotEmpty()) << fileName;
        EXPECT_GE (indexOfName (next, name), 51) << fileName;
    }
}

TEST_F (UserPresets, ASaveIsDoneOnlyWhenTheLibraryListsTheWrittenFile)
{
    MorvaneProcessor p;
    ASSERT_TRUE (p.saveUserPreset ("First"));
    p.loadPreset (4);

    // A folder that may be written to but not listed: its owner may write and enter it, not read
    // it. The superuser reads any folder, so this thread then works as that owner.
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    const uid_t owner = 65534;
    const bool superuser = geteuid() == 0;
    for (auto folder = userFolder().getParentDirectory(); folder != home.folder.getParentDirectory();
         folder = folder.getParentDirectory())
    {
        ASSERT_EQ (chmod (path (folder).c_str(), 0711), 0);
    }
    if (superuser)
    {
        ASSERT_EQ (chown (path (userFolder()).c_str(), owner, owner), 0);
    }
    ASSERT_EQ (chmod (path (userFolder()).c_str(), 0300), 0);
    if (superuser)
    {
        setfsuid (owner);
        if (setfsuid ((uid_t) -1) != (int) owner)
            GTEST_SKIP() << "this process cannot take another file-system identity";
    }

    juce::String whyNot;
    const bool saved = p.saveUserPreset ("Second", &whyNot);

    if (superuser)
        setfsuid (0);
    chmod (path (userFolder()).c_str(), 0755);

    EXPECT_FALSE (saved);
    EXPECT_TRUE (userFolder().getChildFile ("Second.json").existsAsFile());
    EXPECT_TRUE (whyNot.contains ("Second.json")) << whyNot;
    EXPECT_EQ (p.getCurrentProgram(), 4);
    EXPECT_EQ (p.currentPresetName, "Second");

    // Once the folder can be listed again, the same save is done.
    whyNot = "?";
    EXPECT_TRUE (p.saveUserPreset ("Second", &whyNot));
    EXPECT_TRUE (whyNot.isEmpty()) << whyNot;
    EXPECT_EQ (p.presets[(size_t) p.getCurrentProgram()].name, "Second");
}

TEST_F (UserPresets, OnlyRegularFilesAreRead)
{
    writeUserFile ("real.json", R"({"name": "Real"})");
    ASSERT_EQ (symlink (userFolder().getChildFile ("real.json").getFullPathName().toRawUTF8(),
                        userFolder().getChildFile ("link.json").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (symlink ("/dev/zero", userFolder().getChildFile ("zero.json").getFullPathName().toRawUTF8()), 0);
    const auto fifo = userFolder().getChildFile ("p.json");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A FIFO nobody writes to would block the reader for ever: build the library on another
    // thread, and when it has not finished after a long while, release it by opening the FIFO
    // for writing, which fails the test.
    auto names = std::async (std::launch::async,
                             []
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
    EXPECT_TRUE (
        userPresetNameProblem (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 200)).isNotEmpty());
    for (const juce::String& name : { juce::String ("My Pad"), juce::String ("a/b:c"), juce::String ("."),
                                      juce::String::repeatedString ("a", 300) })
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

TEST_F (UserPresets, ASaveSeesTheFolderAsAFreshStartWould)
{
    writeUserFile ("A.json", R"({"name": "Ay"})");
    writeUserFile ("c.json", R"({"name": "Cee"})");
    writeUserFile ("same.json", R"({"name": "Old"})");
    writeUserFile ("gone.json", R"({"name": "Gone"})");
    // Old enough to be trusted when the library reads them.
    std::this_thread::sleep_for (std::chrono::nanoseconds (UserFolderScan::settlingNs)
                                 + std::chrono::milliseconds (200));
    MorvaneProcessor p;

    // Changes behind the library's back: a new file, a removed one, a change of the same size
    // with the old modification time put back, a file replaced by another of the same size and
    // time, and a file changed so soon after a save read it that its times may not have moved.
    const auto modified = [this] (const char* name)
    {
        struct stat info = {};
        stat (userFolder().getChildFile (name).getFullPathName().toRawUTF8(), &info);
        return info.st_mtim;
    };
    const auto setModified = [this] (const char* name, timespec when)
    {
        const timespec times[2] { when, when };
        ASSERT_EQ (utimensat (AT_FDCWD, userFolder().getChildFile (name).getFullPathName().toRawUTF8(), times, 0), 0);
    };
    writeUserFile ("b2.json", R"({"name": "Bee two"})");
    ASSERT_TRUE (userFolder().getChildFile ("gone.json").deleteFile());
    const auto cTime = modified ("c.json");
    writeUserFile ("c.json", R"({"name": "Cex"})");
    setModified ("c.json", cTime);
    const auto sameTime = modified ("same.json");
    writeUserFile ("same.new", R"({"name": "New"})");
    setModified ("same.new", sameTime);
    ASSERT_TRUE (userFolder().getChildFile ("same.new").moveFileTo (userFolder().getChildFile ("same.json")));
    // (The late change shows only where file times keep whole seconds; with finer times its
    // change time moves anyway.)
    writeUserFile ("late.json", R"({"name": "Late"})");
    ASSERT_TRUE (p.saveUserPreset ("B"));
    const auto lateTime = modified ("late.json");
    writeUserFile ("late.json", R"({"name": "Lade"})");
    setModified ("late.json", lateTime);
    ASSERT_TRUE (p.saveUserPreset ("B"));

    const auto namesOf = [] (const MorvaneProcessor& processor)
    {
        juce::StringArray names;
        for (const auto& e : userEntries (processor))
            names.add (e.name + " " + e.filePath + " "
                       + juce::String (juce::JSON::toString (e.json, true).hashCode64()));
        return names;
    };
    MorvaneProcessor q;
    EXPECT_EQ (namesOf (p), namesOf (q));
    EXPECT_EQ (userEntries (p).size(), 6u);
    EXPECT_EQ (p.presets[(size_t) p.getCurrentProgram()].name, "B");
    EXPECT_EQ (p.getCurrentProgram(), indexOfName (q, "B"));
    EXPECT_EQ (indexOfName (p, "Gone"), -1);
    EXPECT_GE (indexOfName (p, "Cex"), 0);
    EXPECT_GE (indexOfName (p, "New"), 0);
    EXPECT_GE (indexOfName (p, "Lade"), 0);

    // Saving over an existing file selects its entry where it stands.
    presettest::setPlain (p, "volume", 0.6f);
    ASSERT_TRUE (p.saveUserPreset ("A"));
    EXPECT_EQ (p.getCurrentProgram(), 51);
    EXPECT_EQ (p.presets[51].name, "A");
    EXPECT_NEAR ((double) p.presets[51].json["knobs"]["volume"], 0.6, 1.0e-7);
}

namespace
{
// The sound of p as a user would find it after a restore or a load: knobs, settings, name and
// cables.
void expectSameSound (MorvaneProcessor& p, MorvaneProcessor& q)
{
    EXPECT_EQ (presettest::allValues (q), presettest::allValues (p));
    EXPECT_EQ (q.currentPresetName, p.currentPresetName);
    EXPECT_EQ (q.cables, p.cables);
}

// Every knob and every setting away from its default.
void moveEveryControl (MorvaneProcessor& p)
{
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
}
} // namespace

TEST_F (UserPresets, TheLargestSoundRoundTripsAsAStateAndAsAPreset)
{
    // The characters that the state's XML and the preset's JSON each write longest.
    // JUCE's writer escapes the bell as only JUCE's reader reads it; digits and brackets in the
    // texts are no numbers and no nesting.
    const auto bell = juce::String::charToString ((juce::juce_wchar) 7);
    const juce::String characters[] = { "&",
                                        "\"",
                                        "<",
                                        juce::String::charToString ((juce::juce_wchar) 1),
                                        juce::String::charToString ((juce::juce_wchar) 0x10ffff),
                                        bell,
                                        "7[{" + bell };
    for (const auto& c : characters)
    {
        SCOPED_TRACE ((int) c[0]);
        MorvaneProcessor p;
        moveEveryControl (p);
        const Cable longest { findJack ("esp_trig_out"), findJack ("vco12_cv_in"),
                              juce::String::repeatedString (c, maxCableColourLength) };
        p.setCables (std::vector<Cable> ((size_t) maxPatchCables, longest));
        ASSERT_EQ (p.cables.size(), (size_t) maxPatchCables);
        p.applyPreset (
            [&]
            {
            auto sound = p.capturePreset ("a" + juce::String::repeatedString (c, maxPresetTextLength - 1), {});
            return sound;
        }());
        moveEveryControl (p);
        ASSERT_EQ (p.currentPresetName.length(), maxPresetTextLength);

        const auto state = presettest::stateOf (p);
        EXPECT_LE ((long long) state.getSize(), maxStateBytes);
        MorvaneProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        expectSameSound (p, restored);

        // A name whose file name the file system holds, but as long in the file as any.
        const auto name = userPresetNameProblem (p.currentPresetName).isEmpty()
                              ? p.currentPresetName
                              : "a" + juce::String::repeatedString ("\"", maxPresetTextLength - 1);
        ASSERT_TRUE (p.saveUserPreset (name));
        const auto file = juce::File (p.presets[(size_t) p.getCurrentProgram()].filePath);
        EXPECT_LE (file.getSize(), maxPresetFileBytes);
        MorvaneProcessor loaded;
        const int index = indexOfName (loaded, name);
        ASSERT_GE (index, 51);
        loaded.loadPreset (index);
        for (const auto& row : settingInfos())
            if (row.isGlobal)
                presettest::setPlain (loaded, row.id, presettest::plainValue (p, row.id));
        expectSameSound (p, loaded);
        file.deleteFile();
    }
}

TEST_F (UserPresets, PresetsBeyondTheBoundsLoadWithinThemAndSoundAsTheySay)
{
    // 4,000 cables from six outputs into five inputs with long colours, a name of 300,000
    // characters that the state's XML writes five bytes each, and a long category.
    const char* outputs[] = { "mg_tri_out", "eg1_out", "kbd_cv_out", "pink_out", "esp_env_out", "wheel_out" };
    const char* inputs[] = { "total_in", "freq_in", "lpf_cut_in", "vca_ctrl_in", "sh_in" };
    juce::StringArray cables;
    RoutingTable expected;
    expected.fill (-1);
    for (int i = 0; i < 4000; ++i)
    {
        const char* src = outputs[(i * 7) % 6];
        const char* dst = inputs[i % 5];
        cables.add (juce::String (R"({"src":")") + src + R"(","dst":")" + dst + R"(","color":")"
                    + juce::String::repeatedString ("c", 40) + "\"}");
        expected[(size_t) findJack (dst)] = (int8_t) findJack (src);
    }
    const auto ampersands = juce::String::repeatedString ("&", 300000);
    writeUserFile ("big.json", "{\"name\":\"" + ampersands + "\",\"category\":\"" + ampersands.substring (0, 100000)
                                   + "\",\"cables\":[" + cables.joinIntoString (",") + "]}");
    ASSERT_LE (userFolder().getChildFile ("big.json").getSize(), maxPresetFileBytes);

    MorvaneProcessor p;
    ASSERT_EQ (p.presets.size(), 52u);
    const auto& entry = p.presets[51];
    EXPECT_EQ (entry.name, ampersands.substring (0, maxPresetTextLength));
    EXPECT_EQ (entry.json["cables"].size(), 5) << "the entry keeps the cables that route, and little else";
    EXPECT_LT (juce::JSON::toString (entry.json).length(), 6000);

    p.loadPreset (51);
    EXPECT_EQ (p.currentPresetName.length(), maxPresetTextLength);
    for (int j = 0; j < numJacks; ++j)
        EXPECT_EQ (p.routing[j].load(), expected[(size_t) j]) << jackInfos[j].id;
    for (const auto& cable : p.cables)
        EXPECT_EQ (cable.color.length(), maxCableColourLength);

    // The sound saves as a state and as a preset, and both read back.
    const auto state = presettest::stateOf (p);
    EXPECT_LE ((long long) state.getSize(), maxStateBytes);
    MorvaneProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    expectSameSound (p, restored);

    ASSERT_TRUE (p.saveUserPreset (p.currentPresetName));
    MorvaneProcessor loaded;
    loaded.loadPreset (indexOfName (loaded, p.currentPresetName));
    expectSameSound (p, loaded);
}
