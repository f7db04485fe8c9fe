// The snapshot mode: the numbers of its environment variables, its request, the prepared editor
// and the picture it writes.

#include "ChildButtons.h"
#include "EditorTestSupport.h"
#include "MorvaneEditor.h"
#include "SnapshotMode.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// Leading whitespace and one sign are accepted, reading stops at the first non-digit, text without
// digits reads 0, and values past the int range clamp to its limits instead of wrapping; the
// minimum is written as -2147483647 - 1 because 2147483648 does not fit in an int, so negating
// that literal would not give an int.
TEST (SnapshotNumbers, ReadAsTheCLibraryReadsThemButSaturate)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        { "", 0 },
        { "abc", 0 },
        { "12", 12 },
        { "  7", 7 },
        { "\t-3", -3 },
        { "+5", 5 },
        { "9x9", 9 },
        { "3.7", 3 },
        { "- 4", 0 },
        { "--4", 0 },
        { "0012", 12 },
        { "-0", 0 },
        { "2147483647", 2147483647 },
        { "2147483648", 2147483647 },
        { "99999999999999999999999", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "-99999999999999999999", -2147483647 - 1 },
    };
    // The text is printed in quotes so empty and whitespace cases can be told apart in a failure.
    for (const auto& c : cases)
        EXPECT_EQ (readSnapshotNumber (c.text), c.value) << '"' << c.text << '"';
}

namespace
{
// Sets the four variables for one test and restores an unset environment afterwards.
struct SnapshotEnvironment
{
    // A null value leaves that variable unset, so a test can give any mix of set and unset
    // variables.
    SnapshotEnvironment (const char* snapshot, const char* preset, const char* tab, const char* hold)
    {
        set ("MORVANE_SNAPSHOT", snapshot);
        set ("MORVANE_PRESET", preset);
        set ("MORVANE_TAB", tab);
        set ("MORVANE_HOLD", hold);
    }
    // All four variables are unset afterwards rather than restored, so each test starts from an
    // environment where none of them is set.
    ~SnapshotEnvironment()
    {
        for (auto* name : { "MORVANE_SNAPSHOT", "MORVANE_PRESET", "MORVANE_TAB", "MORVANE_HOLD" })
            unsetenv (name);
    }
    static void set (const char* name, const char* value)
    {
        // The third argument 1 makes setenv overwrite a value left from an earlier case.
        if (value == nullptr)
            unsetenv (name);
        else
            setenv (name, value, 1);
    }
};
} // namespace

TEST (SnapshotRequest, IsMadeOnlyWhenAPathIsGiven)
{
    {
        SnapshotEnvironment env (nullptr, "3", "1", "60");
        EXPECT_FALSE (readSnapshotRequest().has_value());
    }
    {
        // An empty path counts as no path.
        SnapshotEnvironment env ("", "3", "1", "60");
        EXPECT_FALSE (readSnapshotRequest().has_value());
    }
    {
        // Unset variables give preset -1 and hold -1 but tab 0.
        SnapshotEnvironment env ("/tmp/x.png", nullptr, nullptr, nullptr);
        const auto r = readSnapshotRequest();
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->target, juce::File ("/tmp/x.png"));
        EXPECT_EQ (r->preset, -1);
        EXPECT_EQ (r->tab, 0);
        EXPECT_EQ (r->hold, -1);
    }
    {
        // A set but unreadable preset reads 0, not the -1 of an unset one; " 60 " reads 60 because
        // leading space is skipped and reading stops at the trailing one; a relative path is
        // resolved against the current working directory.
        SnapshotEnvironment env ("shots/x.png", "garbage", "", " 60 ");
        const auto r = readSnapshotRequest();
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->target, juce::File::getCurrentWorkingDirectory().getChildFile ("shots/x.png"));
        EXPECT_EQ (r->preset, 0);
        EXPECT_EQ (r->tab, 0);
        EXPECT_EQ (r->hold, 60);
    }
}

// The tab is not limited to the tabs that exist: -1 and clamped overflow values pass through as
// read.
TEST (SnapshotRequest, TheTabIsTheNumberItsTextReads)
{
    const struct
    {
        const char* text;
        int tab;
    } cases[] = {
        { "0", 0 },
        { "1", 1 },
        { " 1x", 1 },
        { "x", 0 },
        { "2", 2 },
        { "7", 7 },
        { "-1", -1 },
        { "2147483648", 2147483647 },
        { "-2147483649", -2147483647 - 1 },
    };
    for (const auto& c : cases)
    {
        SnapshotEnvironment env ("/tmp/x.png", nullptr, c.text, nullptr);
        const auto r = readSnapshotRequest();
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->tab, c.tab) << '"' << c.text << '"';
    }
}

namespace
{
// The processor is declared before the editor, so it is built first and destroyed last.
struct SnapshotFixture : ::testing::Test
{
    MorvaneProcessor processor;
    MorvaneEditor editor { processor };
    juce::TemporaryFile folder;

    // A failed ASSERT in SetUp stops the test before it writes anywhere.
    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    // Deleted recursively because the tests leave pictures, a fifo and links inside the folder.
    void TearDown() override { folder.getFile().deleteRecursively(); }
};
} // namespace

namespace
{
// The share of an area's pixels, sampled every fourth pixel each way, whose alpha is 0 or 255.
struct AreaAlpha
{
    float transparent = 0.0f, opaque = 0.0f;
};

// Samples start at the area's top-left corner and step four pixels each way; for an 8 by 8 area
// that gives x and x+4 on rows y and y+4, so n is 4.
AreaAlpha alphaOf (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0, clear = 0, solid = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 4)
        for (int x = area.getX(); x < area.getRight(); x += 4, ++n)
        {
            const auto alpha = image.getPixelAt (x, y).getAlpha();
            clear += alpha == 0 ? 1 : 0;
            solid += alpha == 255 ? 1 : 0;
        }
    return { (float) clear / (float) n, (float) solid / (float) n };
}

bool tabButtonIsOn (MorvaneEditor& editor, const char* text)
{
    auto* button = buttonWithText (editor.topBar, text);
    // A missing button counts as off.
    return button != nullptr && button->getToggleState();
}
} // namespace

TEST_F (SnapshotFixture, TheTabShowsItsPanelAndAnyOtherNumberNeither)
{
    const struct
    {
        int tab;
        bool synth, extensions;
    } cases[] = {
        { 0, true, false },  { 1, false, true },   { 2, false, false },
        { 7, false, false }, { -1, false, false }, { 2147483647, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("tab " + std::to_string (c.tab));
        editor.topBar.setTab (c.tab == 0 ? 1 : 0); // the other look first, so each case changes it
        // An empty target, no preset and no hold, so only the tab is applied.
        prepareSnapshot (editor, { {}, -1, c.tab, -1 });
        EXPECT_EQ (tabButtonIsOn (editor, "SYNTH"), c.synth);
        EXPECT_EQ (tabButtonIsOn (editor, "EXTENSIONS"), c.extensions);
        EXPECT_EQ (editor.panelView.isVisible(), c.synth);
        EXPECT_EQ (editor.extPanelView.isVisible(), c.extensions);

        // What the picture holds where the panels stand: a panel covers it, or nothing does.
        const auto picture = editor.content.createComponentSnapshot (editor.content.getLocalBounds(), true, 0.5f);
        // Half size, a pixel in from each edge where a neighbour's resampled edge may reach.
        const auto alpha = alphaOf (picture, (editor.panelView.getBounds() / 2).reduced (1));
        // A shown panel must make every sample opaque; with neither shown every sample must be
        // fully transparent.
        if (c.synth || c.extensions)
            EXPECT_EQ (alpha.opaque, 1.0f);
        else
            EXPECT_EQ (alpha.transparent, 1.0f);
        // The keyboard is opaque whatever the tab.
        EXPECT_EQ (alphaOf (picture, (editor.keyboardView.getBounds() / 2).reduced (1)).opaque, 1.0f)
            << "the keyboard is drawn";
    }
}

TEST_F (SnapshotFixture, PreparationLoadsThePresetShowsTheTabAndHoldsTheChord)
{
    // Preset 3, tab 1 and a chord held from note 60.
    prepareSnapshot (editor, { {}, 3, 1, 60 });
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (processor.currentPresetName, processor.presets[3].name);
    EXPECT_FALSE (editor.panelView.isVisible());
    EXPECT_TRUE (editor.extPanelView.isVisible());
    // The chord is 60, 64 and 67, the held note plus four and seven semitones, on MIDI channel 1.
    for (int note : { 60, 64, 67 })
        EXPECT_TRUE (processor.keyboardState.isNoteOn (1, note)) << note;
    // 62 lies between the held notes and must stay off, so the notes are the chord and not a
    // range.
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 62));
}

TEST_F (SnapshotFixture, AChordNearTheTopHoldsOnlyTheNotesThatExist)
{
    // 125 plus four and seven gives 129 and 132, past the highest MIDI note 127, so only 125 is
    // held; the loop counts every note on channel 1.
    prepareSnapshot (editor, { {}, -1, 0, 125 });
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 125));
    int held = 0;
    for (int n = 0; n < 128; ++n)
        held += processor.keyboardState.isNoteOn (1, n) ? 1 : 0;
    EXPECT_EQ (held, 1);
}

TEST_F (SnapshotFixture, APresetBeyondTheLibraryLoadsNothingButTheTabStillApplies)
{
    // Loading preset 2 first makes an ignored out-of-range preset show as the program staying 2.
    processor.loadPreset (2);
    prepareSnapshot (editor, { {}, 100000, 1, -1 });
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_TRUE (editor.extPanelView.isVisible());
}

TEST_F (SnapshotFixture, AnEditorAskedForATabOfNeitherPanelWritesThePanelAreaTransparent)
{
    const auto target = folder.getFile().getChildFile ("neither.png");
    SnapshotEnvironment env (target.getFullPathName().toRawUTF8(), "-1", "7", "-1");
    // Building an editor while MORVANE_SNAPSHOT is set starts the snapshot mode.
    MorvaneEditor second (processor);
    // Both steps run from the message loop, the picture 3500 ms after the editor opened.
    for (int i = 0; i < 60 && ! target.existsAsFile(); ++i)
        pumpMessages (100);
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_FALSE (tabButtonIsOn (second, "SYNTH"));
    EXPECT_FALSE (tabButtonIsOn (second, "EXTENSIONS"));
    EXPECT_FALSE (second.panelView.isVisible());
    EXPECT_FALSE (second.extPanelView.isVisible());

    const auto picture = juce::ImageFileFormat::loadFrom (target);
    // 3384 is twice a natural width of 1692, so the panel bounds below are doubled to match the
    // picture.
    ASSERT_EQ (picture.getWidth(), 3384);
    ASSERT_TRUE (picture.hasAlphaChannel());
    EXPECT_EQ (alphaOf (picture, second.panelView.getBounds() * 2).transparent, 1.0f);
    EXPECT_EQ (alphaOf (picture, second.topBar.getBounds() * 2).opaque, 1.0f);
    EXPECT_EQ (alphaOf (picture, second.keyboardView.getBounds() * 2).opaque, 1.0f);
    EXPECT_EQ (alphaOf (picture, second.lowerBar.getBounds() * 2).opaque, 1.0f);
}

TEST_F (SnapshotFixture, ThePictureHasTwiceTheNaturalSizeWhateverTheWindow)
{
    const auto target = folder.getFile().getChildFile ("shot.png");
    // The window is resized, yet the picture stays 3384 by 1926, twice 1692 by 963.
    editor.setSize (900, 512);
    ASSERT_TRUE (captureSnapshot (editor, target));
    const auto image = juce::ImageFileFormat::loadFrom (target);
    EXPECT_EQ (image.getWidth(), 3384);
    EXPECT_EQ (image.getHeight(), 1926);
    // The top bar's dark gradient at the top, the keyboard's artwork lower down.
    EXPECT_LT (image.getPixelAt (10, 10).getBrightness(), 0.2f);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file is left beside the picture";
}

TEST_F (SnapshotFixture, ThePictureReplacesAnOldFileAndAFolderIsLeftAlone)
{
    const auto target = folder.getFile().getChildFile ("shot.png");
    // A non-PNG regular file at the target, which the picture must replace.
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (captureSnapshot (editor, target));
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (target).isValid());

    const auto sub = folder.getFile().getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    // A directory as target fails and is left as a directory.
    EXPECT_FALSE (captureSnapshot (editor, sub));
    EXPECT_TRUE (sub.isDirectory());

    // A target whose folder does not exist fails.
    EXPECT_FALSE (captureSnapshot (editor, folder.getFile().getChildFile ("missing/shot.png")));
}

TEST_F (SnapshotFixture, TheEditorWritesThePictureOnItsOwnAndNotAfterItHasGone)
{
    const auto written = folder.getFile().getChildFile ("written.png");
    const auto notWritten = folder.getFile().getChildFile ("gone.png");
    {
        SnapshotEnvironment env (written.getFullPathName().toRawUTF8(), "1", "0", "-1");
        MorvaneEditor second (processor);
        // The snapshot mode's two steps run from the message loop.
        for (int i = 0; i < 50 && ! written.existsAsFile(); ++i)
            pumpMessages (100);
        // Up to fifty pumps of 100 ms give the snapshot mode five seconds to write.
        EXPECT_TRUE (written.existsAsFile());
        // The preset from MORVANE_PRESET was loaded on the way to the picture.
        EXPECT_EQ (processor.getCurrentProgram(), 1);
    }
    {
        SnapshotEnvironment env (notWritten.getFullPathName().toRawUTF8(), "-1", "0", "-1");
        auto third = std::make_unique<MorvaneEditor> (processor);
        third.reset();
        // 4000 ms is past the 3500 ms at which the picture would be taken, so a step that outlived
        // the destroyed editor would have written by now.
        pumpMessages (4000);
        EXPECT_FALSE (notWritten.existsAsFile());
    }
}

TEST_F (SnapshotFixture, OnlyARegularFileOrNothingIsReplaced)
{
    const auto dir = folder.getFile();
    const auto regular = dir.getChildFile ("regular.txt");
    ASSERT_TRUE (regular.replaceWithText ("keep"));

    const auto fifo = dir.getChildFile ("fifo");
    // A fifo readable and writable only by its owner, which must not be replaced.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = dir.getChildFile ("link.png");
    ASSERT_EQ (symlink (regular.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto dangling = dir.getChildFile ("dangling.png");
    // A dangling link whose target does not exist; following it would create nowhere.png.
    ASSERT_EQ (symlink (dir.getChildFile ("nowhere.png").getFullPathName().toRawUTF8(),
                        dangling.getFullPathName().toRawUTF8()),
               0);

    struct Case
    {
        juce::File target;
        mode_t type;
    };
    for (const auto& c : { Case { fifo, S_IFIFO }, Case { link, S_IFLNK }, Case { dangling, S_IFLNK } })
    {
        // stderr is captured so the test can check that the refusal names the target's path.
        testing::internal::CaptureStderr();
        EXPECT_FALSE (captureSnapshot (editor, c.target)) << c.target.getFileName();
        const auto said = testing::internal::GetCapturedStderr();
        EXPECT_NE (said.find (c.target.getFullPathName().toStdString()), std::string::npos) << said;

        struct stat info = {};
        // lstat does not follow links, so the type shows the link or fifo itself is still there
        // and was not replaced by a regular file.
        ASSERT_EQ (lstat (c.target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & S_IFMT, c.type) << c.target.getFileName();
    }
    // The regular file behind the link keeps its text, so nothing was written through the link.
    EXPECT_EQ (regular.loadFileAsString(), "keep");
    EXPECT_FALSE (dir.getChildFile ("nowhere.png").exists());
    // Four entries remain, regular.txt, the fifo and the two links, so no temporary file is left
    // behind.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4) << "no temporary file is left";
}
