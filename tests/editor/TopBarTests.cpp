// The top bar on a real processor with a private home folder (and with it a private user preset
// folder): layout, preset stepping, the preset menu and its results, tabs, the save dialog with
// its refusals and its question before replacing another preset's file, and the title.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>

#include "../core/PresetTestSupport.h"
#include "ChildButtons.h"
#include "EditorLookAndFeel.h"
#include "EditorTestSupport.h"
#include "MorvaneProcessor.h"
#include "PanelLayout.h"
#include "TopBar.h"

namespace
{
// Returns the first TextButton child whose text is none of the five fixed labels. The preset
// button's text follows the current preset, so it can only be found by exclusion; a second button
// with changing text would make the choice ambiguous.
juce::TextButton& presetButtonOf (juce::Component& bar)
{
    // The one button whose text is not fixed.
    for (auto* child : bar.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (! juce::StringArray { "<", ">", "SAVE", "SYNTH", "EXTENSIONS" }.contains (button->getButtonText()))
                return *button;
    // ADD_FAILURE is not fatal and a reference must still be returned, so the helper falls back to
    // the child at index 3 and leaves the rest to the test's own checks.
    ADD_FAILURE() << "no preset button";
    return *dynamic_cast<juce::TextButton*> (bar.getChildComponent (3));
}

// Clicks and then pumps the message loop. A JUCE triggerClick delivers the click asynchronously,
// so checks made straight after triggerClick would see the state from before the click.
void click (juce::Button* button)
{
    // ASSERT_NE in a void helper only returns from this helper. A missing button records a fatal
    // failure, but the calling test still runs its remaining lines.
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    pumpMessages (30);
}

// A plain copy of one popup menu item's fields, so tests can compare whole rows of a menu without
// holding on to the PopupMenu.
struct MenuEntry
{
    juce::String text;
    int id;
    bool ticked;
    bool enabled;
    bool isSeparator;
    bool isSubmenu;
};

// Lists only the top level of the menu. The iterator is made without its recursive flag, so
// submenu items are not visited; each submenu shows up here only as one entry with isSubmenu set.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back (
            { item.text, item.itemID, item.isTicked, item.isEnabled, item.isSeparator, item.subMenu != nullptr });
    }
    return entries;
}

// Returns the submenu of the first top-level item with exactly that text. It gives null when no
// item has the text or the item has no submenu. The pointer points into the menu passed in.
const juce::PopupMenu* submenuNamed (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();
    return nullptr;
}

// Holds a real processor and a TopBar over it. The base class is built before these members, so
// the processor is made after the private home exists. The processor is declared before bar, so
// bar is built on a complete processor and destroyed before it.
class TopBarTest : public presettest::WithTemporaryHome
{
protected:
    TopBarTest()
    {
        // The layout case depends on this size. With a bar 1692 wide, EXTENSIONS ends at 1564 +
        // 110 = 1674, which is 18 pixels in from the right edge.
        bar->setBounds (0, 0, 1692, 46);
        // The fixture wires the processor's change callback to the bar's label. The null check
        // matters because several tests reset bar while the processor, and with it this callback,
        // stays alive.
        processor.onPresetChanged = [this]
        {
            if (bar != nullptr)
                bar->refreshPresetName();
        };
        // Collects each folder the bar asks to reveal, so tests check the request through
        // revealed.
        bar->revealFolder = [this] (const juce::File& folder) { revealed.add (folder.getFullPathName()); };
    }
    ~TopBarTest() override
    {
        // The callback captures this. Clearing it before bar goes keeps the processor, the last
        // member to be destroyed, from reaching the fixture during teardown.
        processor.onPresetChanged = nullptr;
        // bar is reset explicitly before the pump, so whatever it leaves open is handled by the
        // pump that follows.
        bar.reset();
        pumpMessages (20); // let dismissed dialogs go
    }

    juce::String presetText() { return presetButtonOf (*bar).getButtonText(); }

    // Gives an empty string when no dialog is open, so every contains() check on it then fails.
    juce::String dialogText() const
    {
        auto* dialog = bar->openDialog();
        return dialog != nullptr ? dialog->getDescription() : juce::String();
    }

    // Presses a button of the open dialog as the user would, and lets its result arrive.
    void pressDialogButton (const juce::String& text)
    {
        auto* dialog = bar->openDialog();
        ASSERT_NE (dialog, nullptr);
        click (buttonWithText (*dialog, text));
    }

    // A key pressed in the open dialog (Return and Escape are its shortcuts).
    void pressKey (int keyCode)
    {
        // keyPressed is called on the dialog directly, so the key reaches it without keyboard
        // focus or a window on the desktop. The pump then lets any result it sends later arrive.
        juce::Component* dialog = bar->openDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->keyPressed (juce::KeyPress (keyCode));
        pumpMessages (30);
    }

    void typeName (const juce::String& name)
    {
        auto* dialog = bar->openDialog();
        ASSERT_NE (dialog, nullptr);
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        // Only the field's text changes. Nothing is saved until a key or button of the dialog is
        // used.
        field->setText (name);
    }

    juce::var storedPreset (const juce::String& fileName) const
    {
        // A missing file loads as an empty string and parses to a void var, whose "name" reads as
        // empty.
        return juce::JSON::parse (userFolder().getChildFile (fileName).loadFileAsString());
    }

    // The files in the home folder, but for the caches that fonts keep there.
    juce::String filesBelowHome() const
    {
        // Searches the whole home folder recursively and joins the relative paths with spaces. An
        // empty result means nothing at all was written there.
        juce::StringArray names;
        for (const auto& f : home.folder.findChildFiles (juce::File::findFiles, true, "*"))
            if (! f.getFullPathName().contains ("/.cache/"))
                names.add (f.getRelativePathFrom (home.folder));
        return names.joinIntoString (" ");
    }

    MorvaneProcessor processor;
    std::unique_ptr<qv::TopBar> bar = std::make_unique<qv::TopBar> (processor);
    juce::StringArray revealed;
};
} // namespace

TEST_F (TopBarTest, LaysOutItsButtonsAroundTheMiddleAndAtTheRightEdge)
{
    struct Case
    {
        const char* text;
        juce::Rectangle<int> bounds;
    };
    // Every button is 26 high at y 10 in the 46-high bar, leaving 10 pixels above and below. The
    // arrows sit 2 pixels off the preset button (674 to 676, 996 to 998). SAVE follows ">" after 6
    // pixels (1026 to 1032), and the two tabs are 4 apart (1560 to 1564).
    const Case cases[] = { { "<", { 646, 10, 28, 26 } },
                           { ">", { 998, 10, 28, 26 } },
                           { "SAVE", { 1032, 10, 54, 26 } },
                           { "SYNTH", { 1480, 10, 80, 26 } },
                           { "EXTENSIONS", { 1564, 10, 110, 26 } } };
    for (const auto& c : cases)
    {
        auto* button = buttonWithText (*bar, c.text);
        ASSERT_NE (button, nullptr) << c.text;
        EXPECT_EQ (button->getBounds(), c.bounds) << c.text;
    }
    // The preset button is 320 wide, from 676 to 996, between the two arrows.
    EXPECT_EQ (presetButtonOf (*bar).getBounds(), juce::Rectangle<int> (676, 10, 320, 26));
}

TEST_F (TopBarTest, ThePresetButtonShowsTheCategoryOnlyWhileTheIndexPointsAtTheCurrentName)
{
    // At start the first library entry is loaded. The label shows its category in capitals, three
    // spaces, then its name.
    EXPECT_EQ (presetText(), "FACTORY   Synthe Bass");

    processor.loadPreset (4);
    EXPECT_EQ (presetText(), processor.presets[4].category.toUpperCase() + "   " + processor.presets[4].name);

    // Init leaves the program index at 4 but changes the name. The index no longer points at the
    // current name, so the label shows the name alone, without a category.
    bar->presetMenuResult (qv::TopBar::initItemId);
    EXPECT_EQ (presetText(), "Init");
    EXPECT_EQ (processor.getCurrentProgram(), 4);

    // A restored state names a sound that the index does not point at.
    processor.currentPresetName = "Something Else";
    // The field is assigned directly here, so the label is refreshed by hand. The name differs
    // from presets[4]'s, so again no category is shown.
    bar->refreshPresetName();
    EXPECT_EQ (presetText(), "Something Else");
}

TEST_F (TopBarTest, TheArrowsStepThroughTheLibraryAndWrap)
{
    const int n = (int) processor.presets.size();
    // The private home starts with no user presets, so these 51 entries are the factory library
    // alone. Later tests count on 51 as well.
    ASSERT_EQ (n, 51);
    auto* prev = buttonWithText (*bar, "<");
    auto* next = buttonWithText (*bar, ">");

    // From index 0, "<" wraps to the last entry, n − 1 = 50. The ">" that follows wraps back to 0.
    click (prev);
    EXPECT_EQ (processor.getCurrentProgram(), n - 1);
    EXPECT_EQ (processor.currentPresetName, processor.presets[(size_t) n - 1].name);
    click (next);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Two more steps forward from 0 land on 2.
    click (next);
    click (next);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (presetText(), processor.presets[2].category.toUpperCase() + "   " + processor.presets[2].name);

    // After "Init (Normal Setting)" the arrows step from the preset before it.
    bar->presetMenuResult (qv::TopBar::initItemId);
    // Init kept the index at 2, so ">" steps to 3 as if Init had not been chosen.
    click (next);
    EXPECT_EQ (processor.getCurrentProgram(), 3);

    processor.presets.clear(); // an empty library: nothing to step to
    click (next);
    // With nothing to step to, the index keeps its old value, 3.
    EXPECT_EQ (processor.getCurrentProgram(), 3);
}

TEST_F (TopBarTest, TheMenuListsCategoriesInOrderOfFirstAppearanceThenInitAndTheFolder)
{
    // This file says Bass, yet the checks below find the entry under User. The library therefore
    // gives this user preset the User category.
    writeUserFile ("Mine.json", R"({"name": "Mine", "category": "Bass"})");
    processor.rescanUserPresets();
    // A factory entry with an empty category, put at index 3. Every later entry moves up by one,
    // and the empty category is listed as Other.
    PresetEntry uncategorised;
    uncategorised.name = "Loose";
    uncategorised.isFactory = true;
    processor.presets.insert (processor.presets.begin() + 3, uncategorised);
    // Index 5 has menu id 6, the one item expected to carry the tick.
    processor.loadPreset (5);

    // Categories in order of first appearance in the library. The user entry comes last, so User
    // is the last category.
    juce::StringArray expectedCategories;
    for (const auto& e : processor.presets)
        expectedCategories.addIfNotAlreadyThere (e.category.isEmpty() ? "Other" : e.category);
    ASSERT_GE (expectedCategories.size(), 3);
    EXPECT_EQ (expectedCategories[expectedCategories.size() - 1], "User");

    const auto menu = bar->buildPresetMenu();
    const auto top = entriesOf (menu);
    // One submenu per category, then a separator, the Init item and the folder item: three more
    // than the categories.
    ASSERT_EQ ((int) top.size(), expectedCategories.size() + 3);
    for (int c = 0; c < expectedCategories.size(); ++c)
    {
        EXPECT_EQ (top[(size_t) c].text, expectedCategories[c]);
        EXPECT_TRUE (top[(size_t) c].isSubmenu);
        EXPECT_TRUE (top[(size_t) c].enabled);
    }
    const auto* tail = &top[(size_t) expectedCategories.size()];
    EXPECT_TRUE (tail[0].isSeparator);
    EXPECT_EQ (tail[1].text, "Init (Normal Setting)");
    // Both fixed ids lie above every entry id, and entry ids run from 1 to the library's size.
    EXPECT_EQ (tail[1].id, 10000);
    EXPECT_EQ (tail[2].text, "Show user presets folder");
    EXPECT_EQ (tail[2].id, 10001);
    EXPECT_FALSE (tail[1].ticked || tail[2].ticked);

    // Every entry once, under its category, with id index + 1, in library order; one tick.
    int ticks = 0;
    size_t listed = 0;
    for (const auto& category : expectedCategories)
    {
        const auto* sub = submenuNamed (menu, category);
        ASSERT_NE (sub, nullptr) << category;
        int previousId = 0;
        for (const auto& item : entriesOf (*sub))
        {
            // An entry id is its library index plus one, so subtracting one finds the entry the
            // item stands for.
            const auto& entry = processor.presets[(size_t) item.id - 1];
            EXPECT_EQ (item.text, entry.name);
            EXPECT_EQ (entry.category.isEmpty() ? "Other" : entry.category, category);
            // Ids only grow within a submenu, so each category keeps library order.
            EXPECT_GT (item.id, previousId);
            EXPECT_TRUE (item.enabled);
            EXPECT_EQ (item.ticked, item.id == 6) << item.text;
            ticks += item.ticked;
            previousId = item.id;
            ++listed;
        }
    }
    // Every item sits in its own category's submenu, ids never repeat within one, and the count
    // equals the library size. Together these mean each entry is listed exactly once.
    EXPECT_EQ (listed, processor.presets.size());
    EXPECT_EQ (ticks, 1);
    EXPECT_EQ (entriesOf (*submenuNamed (menu, "Other")).front().text, "Loose");
    EXPECT_EQ (entriesOf (*submenuNamed (menu, "User")).front().text, "Mine");
}

TEST_F (TopBarTest, MenuResultsLoadResetOrShowTheFolder)
{
    // Menu id 8 loads index 7.
    bar->presetMenuResult (8);
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    EXPECT_EQ (processor.currentPresetName, processor.presets[7].name);

    // Choosing the current preset again resets what was changed since.
    presettest::setPlain (processor, "volume", 0.01f);
    // After a changed volume and an emptied cable list, choosing the loaded preset again reloads
    // it from its stored JSON.
    processor.setCables ({});
    bar->presetMenuResult (8);
    EXPECT_NE (presettest::plainValue (processor, "volume"), 0.01f);
    EXPECT_EQ (processor.cables, presetFromVar (processor.presets[7].json).cables);

    // Init resets the sound and the name but leaves the program index at 7.
    bar->presetMenuResult (qv::TopBar::initItemId);
    EXPECT_EQ (processor.currentPresetName, "Init");
    EXPECT_TRUE (processor.cables.empty());
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    int ticked = 0;
    const auto menu = bar->buildPresetMenu();
    // The iterator's second argument makes it descend into submenus, so the tick is searched for
    // across every category.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    EXPECT_EQ (ticked, 8) << "the tick stays on the preset before Init";

    // Id 0 lies below the first entry. Id 9999 lies above the 51 entries but below the Init id
    // 10000. Both are ignored: nothing loads and nothing is revealed.
    bar->presetMenuResult (0);
    bar->presetMenuResult (9999); // beyond the library
    EXPECT_EQ (processor.currentPresetName, "Init");
    EXPECT_TRUE (revealed.isEmpty());

    // The folder does not exist yet. Asking to show it creates it and sends exactly one reveal
    // request.
    ASSERT_FALSE (userFolder().exists());
    bar->presetMenuResult (qv::TopBar::showFolderItemId);
    EXPECT_TRUE (userFolder().isDirectory());
    EXPECT_EQ (revealed, juce::StringArray { presetFolder().getFullPathName() });
}

TEST_F (TopBarTest, TheMenuOpensFromThePresetButtonAndClosesWithTheBar)
{
    click (&presetButtonOf (*bar));
    // dismissAllActiveMenus returns true only if a menu was open, so this proves the click showed
    // one. Dismissing it selects nothing, so the first preset stays loaded.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was showing";
    pumpMessages (30);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.currentPresetName, "Synthe Bass");

    // A menu whose bar is gone closes by itself, and its result reaches nothing.
    click (&presetButtonOf (*bar));
    // The bar is destroyed while its menu is still open. The long pump gives the menu time to
    // close; afterwards no menu is left and the name is unchanged.
    bar.reset();
    pumpMessages (200);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (processor.currentPresetName, "Synthe Bass");
}

TEST_F (TopBarTest, TabsSwitchByCodeAndByClicks)
{
    std::vector<int> tabs;
    // Records every tab the bar reports, whether set by code or by a click.
    bar->onTabChanged = [&] (int tab) { tabs.push_back (tab); };
    auto* synth = buttonWithText (*bar, "SYNTH");
    auto* extensions = buttonWithText (*bar, "EXTENSIONS");
    EXPECT_TRUE (synth->getToggleState());
    EXPECT_FALSE (extensions->getToggleState());

    // setTab reports too. The recorded sequence is 1 here, 0 and 0 for the two SYNTH clicks, 1 for
    // EXTENSIONS and 7 for setTab (7); so a click on the tab already shown is still reported.
    bar->setTab (1);
    EXPECT_FALSE (synth->getToggleState());
    EXPECT_TRUE (extensions->getToggleState());
    click (synth);
    EXPECT_TRUE (synth->getToggleState());
    EXPECT_FALSE (extensions->getToggleState());
    click (synth); // a second click on the shown tab keeps it on
    EXPECT_TRUE (synth->getToggleState());
    click (extensions);
    EXPECT_TRUE (extensions->getToggleState());
    bar->setTab (7); // neither tab
    EXPECT_FALSE (synth->getToggleState() || extensions->getToggleState());

    EXPECT_EQ (tabs, (std::vector<int> { 1, 0, 0, 1, 7 }));
}

TEST_F (TopBarTest, TheSaveDialogSavesTheTrimmedNameAndEscapeSavesNothing)
{
    click (buttonWithText (*bar, "SAVE"));
    auto* dialog = bar->openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save preset");
    EXPECT_TRUE (dialogText().contains ("Name for the preset:"));
    // The field starts with the current preset's name.
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Synthe Bass");

    pressKey (juce::KeyPress::escapeKey);
    EXPECT_EQ (bar->openDialog(), nullptr);
    // Escape cancels before anything is written; the user folder is not even created.
    EXPECT_FALSE (userFolder().exists());

    click (buttonWithText (*bar, "SAVE"));
    typeName ("  My Pad  ");
    pressKey (juce::KeyPress::returnKey);
    EXPECT_EQ (bar->openDialog(), nullptr);
    // The padded name "  My Pad  " is trimmed both in the file name and in the stored name.
    EXPECT_EQ (storedPreset ("My Pad.json")["name"].toString(), "My Pad");
    // The saved preset becomes current and is shown under the USER category.
    EXPECT_EQ (presetText(), "USER   My Pad");
    EXPECT_EQ (processor.presets[(size_t) processor.getCurrentProgram()].name, "My Pad");
}

TEST_F (TopBarTest, RefusedNamesGetAMessageInTheDialogAndWriteNothing)
{
    struct Case
    {
        juce::String name;
        const char* message;
    };
    // The cases cover each refusal in turn. Reserved device names are refused in any case, with an
    // extension and after trimming. A name made only of characters a file name cannot hold leaves
    // nothing to name the file. The last name also passes 255 bytes, yet the length message is
    // expected, so the character limit is checked first.
    std::vector<Case> cases {
        { "", "Type a name" },
        { "    ", "Type a name" },
        { "\t \t", "Type a name" },
        { "CON", "reserves" },
        { "lpt1.song", "reserves" },
        { " aux ", "reserves" },
        { "???", "needs at least one character that a file name can hold" },
        { "<*>|\"", "needs at least one character that a file name can hold" },
        // A hundred three-byte characters pass the 255 bytes a file name may take.
        { juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")), 100),
          "too long for a file name" },
        { juce::String::repeatedString ("a", maxPresetTextLength + 1), "longer than 1024 characters" },
    };
    for (const auto& c : cases)
    {
        // Hands the bar a dialog result of 1 with the text, as the Save button later does. A
        // refused name opens a new dialog carrying the message.
        bar->saveDialogResult (1, c.name);
        pumpMessages (10);
        ASSERT_NE (bar->openDialog(), nullptr) << c.name;
        EXPECT_TRUE (dialogText().contains (c.message)) << c.name << ": " << dialogText();
        // The typed text comes back exactly as given, blanks included.
        EXPECT_EQ (bar->openDialog()->getTextEditorContents ("name"), c.name) << "the typed name stays";

        // Saving the same text from the reopened dialog is refused again.
        pressDialogButton ("Save");
        ASSERT_NE (bar->openDialog(), nullptr);
        EXPECT_TRUE (dialogText().contains (c.message)) << c.name;
        pressDialogButton ("Cancel");
        // Cancel closes the dialog for good.
        EXPECT_EQ (bar->openDialog(), nullptr);
    }
    // No case wrote a file or made a folder, and the current preset is untouched.
    EXPECT_EQ (filesBelowHome(), "");
    EXPECT_EQ (processor.currentPresetName, "Synthe Bass");

    // Once corrected, the name is saved.
    bar->saveDialogResult (1, "CON");
    // The reopened dialog's field is edited and saved from there. Afterwards the file is the only
    // thing under home.
    typeName ("Console");
    pressDialogButton ("Save");
    EXPECT_TRUE (userFolder().getChildFile ("Console.json").existsAsFile());
    EXPECT_EQ (filesBelowHome(), ".config/Fenwright/Morvane/Presets/Console.json");
}

TEST_F (TopBarTest, NamesWithSlashesAreSavedInTheFolderUnderTheirLegalFileName)
{
    struct Case
    {
        const char* typed;
        const char* file;
    };
    // Characters a file name cannot hold are dropped from the file name only. "../../outside"
    // loses both slashes and keeps its four dots, giving "....outside.json" inside the folder,
    // while the preset keeps the typed name.
    const Case cases[] { { "Lead A/B", "Lead AB.json" },
                         { "../../outside", "....outside.json" },
                         { "..\\up", "..up.json" } };
    juce::StringArray files;
    for (const auto& c : cases)
    {
        click (buttonWithText (*bar, "SAVE"));
        typeName (c.typed);
        pressKey (juce::KeyPress::returnKey);
        EXPECT_EQ (bar->openDialog(), nullptr) << c.typed << ": " << dialogText();
        EXPECT_EQ (storedPreset (c.file)["name"].toString(), c.typed);
        EXPECT_EQ (processor.presets[(size_t) processor.getCurrentProgram()].name, c.typed);
        EXPECT_EQ (presetText(), juce::String ("USER   ") + c.typed);
        files.add (c.file);
    }
    files.sort (false);
    juce::StringArray stored;
    // Paths are relative to the preset folder, so a file written elsewhere under home would carry
    // a ../ prefix and break the match.
    for (const auto& f : home.folder.findChildFiles (juce::File::findFiles, true, "*"))
        if (! f.getFullPathName().contains ("/.cache/"))
            stored.add (f.getRelativePathFrom (userFolder()));
    stored.sort (false);
    EXPECT_EQ (stored, files) << "every file lies in the preset folder";
}

// Writing a file past the process's file-size limit stops short as a full disk would; the
// limit (and the signal it raises) go back to what they were when the guard goes.
struct FileSizeLimit
{
    // Lowers only the soft limit and keeps the hard one, so the destructor may raise it back
    // without privileges. SIGXFSZ is ignored meanwhile, because its default action ends the
    // process; an oversized write then fails with an error instead. The old handler is kept for
    // restoring.
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    // The limits as they were before the guard; the destructor puts them back whole.
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

TEST_F (TopBarTest, AFailedWriteSaysWhyKeepsTheTypedNameAndTheCurrentPreset)
{
    struct Case
    {
        const char* what;
        // Sets up the failure and may return a guard to hold during the save. The folder case
        // returns null and needs none.
        std::function<std::unique_ptr<FileSizeLimit>()> arrange;
        const char* reason;
        size_t userEntries; // the library is the folder as it stands after the try
    };
    // With a 512-byte limit the preset file cannot be written, while Kept stays in the library as
    // one user entry. With a plain file where the folder was, Kept is gone too and no user entry
    // is left.
    const std::vector<Case> cases {
        { "a file-size limit", [] { return std::make_unique<FileSizeLimit> (512); }, "it may be full", 1 },
        { "a file where the folder should be",
          [this]
          {
        userFolder().deleteRecursively();
        userFolder().replaceWithText ("not a folder");
        return nullptr;
         },
          "is a file, not a folder", 0 },
        };
    // Kept is saved first, so a user preset is current and each failed try can be shown to leave
    // it current.
    bar->saveDialogResult (1, "Kept");
    ASSERT_TRUE (userFolder().getChildFile ("Kept.json").existsAsFile());
    const int index = processor.getCurrentProgram();
    ASSERT_EQ (processor.presets[(size_t) index].name, "Kept");

    for (const auto& c : cases)
    {
        auto limit = c.arrange();
        bar->saveDialogResult (1, "  Lost Chord ");
        pumpMessages (10);
        // The guard is dropped right after the attempt, so later writes in the test run under the
        // old limit.
        limit.reset();

        ASSERT_NE (bar->openDialog(), nullptr) << c.what;
        EXPECT_TRUE (dialogText().contains ("could not be saved")) << c.what << ": " << dialogText();
        EXPECT_TRUE (dialogText().contains (c.reason)) << c.what << ": " << dialogText();
        EXPECT_TRUE (dialogText().contains ("Name for the preset:"));
        EXPECT_EQ (bar->openDialog()->getTextEditorContents ("name"), "  Lost Chord ") << "the typed name stays";
        EXPECT_EQ (processor.presets.size(), 51 + c.userEntries) << c.what;
        EXPECT_EQ (processor.getCurrentProgram(), index) << c.what;
        EXPECT_FALSE (userFolder().getChildFile ("Lost Chord.json").exists()) << c.what;
        // A leftover file matching .save-* would mean a temporary file from the write was not
        // removed.
        EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, ".save-*").size(), 0)
            << "no temporary file is left";
        pressDialogButton ("Cancel");
    }

    // With the folder back in place, the second try from the kept name saves.
    userFolder().deleteFile();
    userFolder().createDirectory();
    bar->saveDialogResult (1, "Lost Chord");
    EXPECT_EQ (bar->openDialog(), nullptr);
    EXPECT_EQ (storedPreset ("Lost Chord.json")["name"].toString(), "Lost Chord");
    EXPECT_EQ (processor.presets[(size_t) processor.getCurrentProgram()].name, "Lost Chord");
}

TEST_F (TopBarTest, TheSaveDialogsFieldComesFirstForTheKeyboardWithItsTextSelected)
{
    // On the screen, as the dialog is when the user meets it.
    bar->addToDesktop (0);
    // A component on the desktop can take keyboard focus; off it, the focus checks could not run.
    bar->setVisible (true);
    click (buttonWithText (*bar, "SAVE"));
    auto* dialog = bar->openDialog();
    ASSERT_NE (dialog, nullptr);
    auto* field = dialog->getTextEditor ("name");
    ASSERT_NE (field, nullptr);

    // Whichever way the dialog's window gets the keyboard focus, the field takes it.
    std::unique_ptr<juce::ComponentTraverser> traverser (dialog->createKeyboardFocusTraverser());
    ASSERT_NE (traverser, nullptr);
    // The traverser's default is the field, which covers windows that give focus through
    // traversal.
    EXPECT_EQ (traverser->getDefaultComponent (dialog), field);
    dialog->grabKeyboardFocus();
    // A headless run may grant no focus at all, so the focus checks run only when something took
    // it.
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
    {
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field);
        EXPECT_EQ (field->getHighlightedText(), "Synthe Bass") << "typing replaces the whole name";
    }
    pressKey (juce::KeyPress::escapeKey);
    // The bar leaves the desktop before the fixture destroys it.
    bar->removeFromDesktop();
}

TEST_F (TopBarTest, SavingOverAnotherPresetsFileAsksFirst)
{
    // The first save creates Pad.json with no question asked.
    bar->saveDialogResult (1, "Pad");
    ASSERT_EQ (storedPreset ("Pad.json")["name"].toString(), "Pad");
    EXPECT_EQ (bar->openDialog(), nullptr) << "a new file needs no question";

    // "Pad?" is stored in Pad.json too.
    bar->saveDialogResult (1, "Pad?");
    ASSERT_NE (bar->openDialog(), nullptr);
    // The question names both the preset already stored in the file and the file itself. Nothing
    // has been written yet.
    EXPECT_TRUE (dialogText().contains ("\"Pad\"")) << dialogText();
    EXPECT_TRUE (dialogText().contains ("Pad.json"));
    EXPECT_EQ (storedPreset ("Pad.json")["name"].toString(), "Pad");

    // Cancel goes back to the save dialog with the name.
    pressDialogButton ("Cancel");
    // Cancel returns to the save dialog with Pad? still typed, and Pad.json still holds Pad.
    ASSERT_NE (bar->openDialog(), nullptr);
    EXPECT_EQ (bar->openDialog()->getTextEditorContents ("name"), "Pad?");
    EXPECT_EQ (storedPreset ("Pad.json")["name"].toString(), "Pad");
    // Saving again asks again, and only Replace writes the file.
    pressDialogButton ("Save");
    ASSERT_NE (bar->openDialog(), nullptr);
    pressDialogButton ("Replace");
    EXPECT_EQ (bar->openDialog(), nullptr);
    EXPECT_EQ (storedPreset ("Pad.json")["name"].toString(), "Pad?");
    EXPECT_EQ (presetText(), "USER   Pad?");

    // Saving a preset over its own file again asks nothing.
    bar->saveDialogResult (1, "Pad?");
    // Pad.json now holds Pad? itself, so the same save asks nothing.
    EXPECT_EQ (bar->openDialog(), nullptr);

    // A file that holds no preset is no other preset.
    userFolder().getChildFile ("Broken.json").replaceWithText ("{ not json");
    // The file does not parse, so it names no preset and is overwritten without a question.
    bar->saveDialogResult (1, "Broken");
    EXPECT_EQ (bar->openDialog(), nullptr);
    EXPECT_EQ (storedPreset ("Broken.json")["name"].toString(), "Broken");
}

TEST_F (TopBarTest, ADialogLeftOpenWhenTheBarGoesSavesNothing)
{
    click (buttonWithText (*bar, "SAVE"));
    // The SafePointer turns null when the dialog is deleted, so it can still be checked after the
    // bar is gone.
    juce::Component::SafePointer<juce::AlertWindow> dialog (bar->openDialog());
    ASSERT_NE (dialog.getComponent(), nullptr);
    dialog->getTextEditor ("name")->setText ("Orphan");
    // With the bar destroyed, a dialog that still exists is ended with result 1. Its result must
    // reach nothing, and nothing is written.
    bar.reset();
    pumpMessages (30);
    if (dialog != nullptr)
        dialog->exitModalState (1);
    pumpMessages (30);
    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_EQ (filesBelowHome(), "");

    // The same for the question before replacing.
    bar = std::make_unique<qv::TopBar> (processor);
    // Two saves of names that share Pad.json bring up the replace question.
    bar->saveDialogResult (1, "Pad");
    bar->saveDialogResult (1, "Pad?");
    dialog = bar->openDialog();
    ASSERT_NE (dialog.getComponent(), nullptr);
    // The bar goes while the question is open. Ending the question with result 1 still leaves
    // Pad.json holding Pad.
    bar.reset();
    if (dialog != nullptr)
        dialog->exitModalState (1);
    pumpMessages (30);
    EXPECT_EQ (storedPreset ("Pad.json")["name"].toString(), "Pad");
}

TEST_F (TopBarTest, ABrokenUserFolderStillGivesTheFactoryMenu)
{
    // Four user folders: a missing one, a plain file in its place, a folder of files that are not
    // presets, and a folder whose one file cannot be read.
    const std::function<void (const juce::File&)> setups[] = {
        [] (const juce::File&) {}, // missing
        [] (const juce::File& f)
        {
        // The parent is made first so that the plain file can be written where the folder should
        // be.
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("not a folder");
        },
        [] (const juce::File& f)
        {
        f.createDirectory();
        f.getChildFile ("broken.json").replaceWithText ("{\"name\": ");
        f.getChildFile ("array.json").replaceWithText ("[1, 2]");
        // A hundred thousand unclosed brackets make very deeply nested input. A folder named
        // dir.json and a file of raw bytes also look like preset files by name.
        f.getChildFile ("deep.json").replaceWithText (juce::String::repeatedString ("[", 100000));
        f.getChildFile ("dir.json").createDirectory();
        f.getChildFile ("binary.json").replaceWithData ("\xff\x00\xfe", 3);
    },
                                                  [] (const juce::File& f)
    {
        f.createDirectory();
        f.getChildFile ("locked.json").replaceWithText ("{\"name\": \"Locked\"}");
        f.getChildFile ("locked.json").setReadOnly (true);
        // chmod 0 takes every permission away, so the file cannot even be opened for reading.
        chmod (f.getChildFile ("locked.json").getFullPathName().toRawUTF8(), 0);
    },
        };
    for (const auto& setup : setups)
    {
        // Each setup gets its own home, so one setup's damage does not reach the next. The
        // processor and bar are made after the damage is in place.
        presettest::TemporaryHome ownHome;
        setup (presetFolder());
        MorvaneProcessor p;
        qv::TopBar ownBar (p);
        int factory = 0;
        const auto menu = ownBar.buildPresetMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            factory += it.getItem().itemID >= 1 && it.getItem().itemID <= 51;
        EXPECT_EQ (factory, 51);
        // The processor still starts on the first factory preset.
        EXPECT_EQ (p.currentPresetName, "Synthe Bass");
    }
}

TEST_F (TopBarTest, TheTitleAndTheMakerMarkStayApartWhateverTheTypeface)
{
    // JUCE's own default face first, then the editor's Inter.
    for (const bool inter : { false, true })
    {
        // Held in an optional so that only the second pass installs the editor's face, for the
        // rest of that pass.
        std::optional<qv::EditorTypefaceScope> typeface;
        if (inter)
            typeface.emplace();
        SCOPED_TRACE (inter ? "Inter" : "JUCE's default face");
        const auto image = snapshotOf (*bar);

        // Columns with ink brighter than the bar's background, left of the preset arrows.
        std::vector<bool> ink ((size_t) 600), bright ((size_t) 600);
        // A column is marked as ink if any pixel in it is brighter than 0.25. Only the title
        // reaches past 0.88.
        for (int x = 0; x < 600; ++x)
            for (int y = 0; y < 45; ++y)
            {
                const auto c = image.getPixelAt (x, y);
                ink[(size_t) x] = ink[(size_t) x] || c.getBrightness() > 0.25f;
                bright[(size_t) x] = bright[(size_t) x] || c.getBrightness() > 0.88f; // the title only
            }

        // The title's right end is the last column with a pixel above 0.88.
        int titleRight = -1;
        for (int x = 0; x < 600; ++x)
            if (bright[(size_t) x])
                titleRight = x;
        ASSERT_GT (titleRight, 60) << "the title is drawn";
        int x = titleRight + 1;
        // Dimmer columns right of that end still belong to the title. The gap starts at the first
        // column with no ink.
        while (x < 600 && ink[(size_t) x])
            ++x; // the title's soft edge
        const int gapStart = x;
        while (x < 600 && ! ink[(size_t) x])
            ++x;
        const int markLeft = x;
        int markRight = markLeft;
        // The mark's right end is the last inked column left of 600, which is short of the preset
        // arrows at 646.
        for (int r = markLeft; r < 600; ++r)
            if (ink[(size_t) r])
                markRight = r;

        ASSERT_LT (markLeft, 600) << "the maker mark is drawn";
        // At least 8 blank columns must separate the two words.
        EXPECT_GE (markLeft - gapStart, 8) << "title ends at " << titleRight << ", mark starts at " << markLeft;
        EXPECT_GE (markLeft, 100);
        // Both words whole, not cut short with an ellipsis: about as wide as the face measures them.
        const float markWidth = juce::Font (smallestTextHeight, juce::Font::bold).getStringWidthFloat ("FENWRIGHT");
        // Each word must be about as wide as its font measures it. A word cut short with an
        // ellipsis would come out narrower.
        EXPECT_NEAR ((float) (markRight - markLeft), markWidth, 4.0f);
        const float titleWidth =
            juce::Font (25.0f, juce::Font::bold).withHorizontalScale (0.84f).getStringWidthFloat ("Morvane");
        // The title is taken to start at x 18, the same margin as at the bar's right edge, so its
        // width is titleRight − 18.
        EXPECT_NEAR ((float) (titleRight - 18), titleWidth, 6.0f);
    }
}

TEST_F (TopBarTest, MessageBoxesShowTheirIconWholeInsideTheBox)
{
    // The question before replacing another preset's file, and a warning as the program's start
    // message gives it, in the look the editor makes the default.
    qv::EditorTypefaceScope editorLook;
    // Saving Pad and then Pad? opens the replace question, one of the two boxes checked.
    bar->saveDialogResult (1, "Pad");
    bar->saveDialogResult (1, "Pad?");
    ASSERT_NE (bar->openDialog(), nullptr);
    // Built by hand with a warning icon, a title, a message and one button.
    auto warning = std::make_unique<juce::AlertWindow> ("Settings set aside", "The last start did not finish.",
                                                        juce::MessageBoxIconType::WarningIcon, nullptr);
    warning->addButton ("OK", 1);

    // The colour the insides of the boxes are expected to have.
    const juce::Colour background (0xff17171a);
    // A pixel counts as different when its red, green and blue differences add up to more than 6.
    // A pixel off by 2 in each channel sums to 6 and still passes as background.
    const auto differs = [background] (juce::Colour c)
    {
        return std::abs (c.getRed() - background.getRed()) + std::abs (c.getGreen() - background.getGreen())
                   + std::abs (c.getBlue() - background.getBlue())
               > 6;
    };
    for (auto* box : { bar->openDialog(), warning.get() })
    {
        const auto image = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
        // Inside the outline, along the top and left edges, nothing but the box's own colour.
        int onEdge = 0;
        // Bands five pixels deep (3 to 7) along the top and left, skipping the outermost three
        // pixels. An icon drawn too far up or left would show there.
        for (int x = 3; x < image.getWidth() - 3; ++x)
            for (int y = 3; y < 8; ++y)
                onEdge += differs (image.getPixelAt (x, y)) ? 1 : 0;
        for (int y = 3; y < image.getHeight() - 3; ++y)
            for (int x = 3; x < 8; ++x)
                onEdge += differs (image.getPixelAt (x, y)) ? 1 : 0;
        EXPECT_EQ (onEdge, 0) << box->getName() << ": the icon runs into the box's edge";

        // The icon is there, left of the text.
        int icon = 0;
        // The area x 10 to 69, y 20 to 83 holds 60 × 64 = 3840 pixels. More than 600 of them must
        // differ from the background for the icon to count as drawn.
        for (int x = 10; x < 70; ++x)
            for (int y = 20; y < 84; ++y)
                icon += differs (image.getPixelAt (x, y)) ? 1 : 0;
        EXPECT_GT (icon, 600) << box->getName();
    }
}
