/*
 * The top bar's behaviour: drawing the title and maker mark, laying out the preset and tab
 * buttons, and the preset menu, stepping and save flow. Preset changes go to the processor;
 * refreshPresetName only shows what the processor holds. Saving is a chain of dialogs: save opens
 * the name dialog, saveDialogResult checks the name with problemWithPresetName and the file it
 * maps to, then either askBeforeReplacing asks first or saveOrSayWhyNot writes. Any refusal or
 * failure reopens the save dialog with the reason. The open dialog is kept in a SafePointer so the
 * destructor can close it, and every callback checks that the bar still exists.
 */
#include "TopBar.h"

#include <cmath>

#include "MorvaneProcessor.h"
#include "PanelLayout.h"

namespace qv
{
namespace
{
// Both the name dialog and the replace question use this title.
const juce::String saveTitle ("Save preset");
const juce::String saveMessage ("Name for the preset:");

juce::Font titleFont() { return juce::Font (25.0f, juce::Font::bold).withHorizontalScale (0.84f); }
juce::Font makerMarkFont() { return juce::Font (smallestTextHeight, juce::Font::bold); }
const juce::String titleText ("Morvane");
const juce::String makerMarkText ("FENWRIGHT");
// titleX is where the title starts; makerMarkX is the mark's usual left edge, and makerMarkGap the
// least space it keeps after the title.
constexpr float titleX = 18.0f;
constexpr float makerMarkX = 100.0f;
constexpr float makerMarkGap = 10.0f;

// Device names that Windows keeps for itself, with or without an extension: a preset file of
// such a name could not be opened there.
bool isReservedFileName (const juce::String& fileName)
{
    // The stem ends at the first dot and is compared without case or trailing spaces: "aux.json",
    // "Con .txt" and "com1" are all reserved.
    const auto stem = fileName.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    // Only COM or LPT followed by exactly one digit counts: "COM7" is reserved, "COM" and "COM10"
    // are not.
    return (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem.length() == 4
           && juce::CharacterFunctions::isDigit (stem[3]);
}

// The name stored in a user preset file, or an empty text when the file holds no preset.
juce::String presetNameInFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    // A file that exists but parses to no object counts as holding no preset, so saving over it
    // needs no question.
    const auto json = readPresetFile (file);
    if (json.getDynamicObject() == nullptr)
        return {};
    return storedPresetName (file, json);
}
} // namespace

juce::Font BarLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (smallestTextHeight, juce::Font::bold);
}

juce::String problemWithPresetName (const juce::String& name)
{
    // A name of only spaces is refused here, before the library is asked about it.
    if (name.trim().isEmpty())
        return "Type a name for the preset.";

    // What the library refuses to write: no character a file name can hold, or too long a name.
    // Characters a file name cannot hold, "/" and "\\" among them, are left out of the file name
    // alone.
    if (const auto fileProblem = userPresetNameProblem (name); fileProblem.isNotEmpty())
        return fileProblem;

    // The file name up to its ".json".
    const auto stem = userPresetFile (name).getFileName().upToLastOccurrenceOf (".", false, false);
    // The check looks at the stem the library actually makes, not at the typed text, since
    // characters a file name cannot hold are dropped first.
    if (isReservedFileName (stem))
        return "\"" + stem + "\" is a name the system reserves; choose another.";
    return {};
}

TopBar::TopBar (MorvaneProcessor& p) : processor (&p)
{
    // A fixed size; resized places the buttons from the centre and the right edge.
    setSize (1692, 46);
    setLookAndFeel (&barLookAndFeel);

    for (auto* button : { &prevButton, &nextButton, &saveButton, &presetButton, &synthButton, &extensionsButton })
        addAndMakeVisible (button);

    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };
    // The dialog opens with the current preset's name filled in.
    saveButton.onClick = [this] { save (processor->currentPresetName); };
    presetButton.onClick = [this] { showPresetMenu(); };

    // Clicks do not toggle the tab buttons themselves: setTab sets both states, so exactly the
    // chosen one is lit.
    synthButton.setClickingTogglesState (false);
    extensionsButton.setClickingTogglesState (false);
    synthButton.onClick = [this] { setTab (0); };
    extensionsButton.onClick = [this] { setTab (1); };

    // The bar starts on tab 0 without calling onTabChanged.
    synthButton.setToggleState (true, juce::dontSendNotification);
    extensionsButton.setToggleState (false, juce::dontSendNotification);

    refreshPresetName();
}

TopBar::~TopBar()
{
    // An open dialog outlives the bar on the desktop; closing it lets its handler find the bar
    // gone and do nothing.
    if (auto* open = dialog.getComponent())
    {
        // The dialog uses barLookAndFeel, a member destroyed with the bar, so the look is taken
        // off it before that happens.
        open->setLookAndFeel (nullptr);
        open->exitModalState (0);
    }
    // The buttons still use barLookAndFeel while the bar is being destroyed, so it is detached
    // here first.
    setLookAndFeel (nullptr);
}

juce::Rectangle<float> TopBar::titleArea() const
{
    const float width = titleFont().getStringWidthFloat (titleText);
    // The title area is never narrower than 90 px; a measured width of 60.3 px gives ceil(60.3) +
    // 2 = 63, so 90 is used.
    return { titleX, 0.0f, juce::jmax (90.0f, std::ceil (width) + 2.0f), (float) getHeight() };
}

juce::Rectangle<float> TopBar::makerMarkArea() const
{
    const float titleRight = titleX + titleFont().getStringWidthFloat (titleText);
    // With a 60 px title the mark would start at ceil(78 + 10) = 88, so it stays at 100; with a 95
    // px title it moves to 123.
    return { juce::jmax (makerMarkX, std::ceil (titleRight + makerMarkGap)), 0.0f, 120.0f, (float) getHeight() };
}

void TopBar::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1f1f22), 0.0f, juce::Colour (0xff121214), h));
    g.fillAll();

    g.setColour (juce::Colour (0xff000000));
    // A one-pixel line along the bottom edge, over the gradient.
    g.fillRect (0, getHeight() - 1, getWidth(), 1);

    g.setColour (juce::Colour (0xffeeebe2));
    g.setFont (titleFont());
    g.drawText (titleText, titleArea(), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (printInkDim));
    g.setFont (makerMarkFont());
    g.drawText (makerMarkText, makerMarkArea(), juce::Justification::centredLeft, true);
}

void TopBar::resized()
{
    // a is the horizontal centre; b puts the 26 px high buttons in the middle of the height (23 -
    // 13 = 10 for the bar's 46).
    const int a = getWidth() / 2;
    const int b = getHeight() / 2 - 13;
    // From left to right: previous, the 320 px preset name, next, then save, in one row around the
    // centre.
    prevButton.setBounds (a - 200, b, 28, 26);
    presetButton.setBounds (a - 170, b, 320, 26);
    nextButton.setBounds (a + 152, b, 28, 26);
    saveButton.setBounds (a + 186, b, 54, 26);
    // The tab buttons hang off the right edge: 18 px margin after the extensions tab, and a 4 px
    // gap before it for the synth tab.
    extensionsButton.setBounds (getWidth() - 128, b, 110, 26);
    synthButton.setBounds (extensionsButton.getX() - 84, b, 80, 26);
}

void TopBar::refreshPresetName()
{
    const int index = processor->getCurrentProgram();
    const auto& presets = processor->presets;
    juce::String category;
    // The category is shown only while the program index still names the current preset, so after
    // a save under a new name just the name is shown.
    if (index >= 0 && (size_t) index < presets.size() && presets[(size_t) index].name == processor->currentPresetName)
        category = presets[(size_t) index].category;

    // For example "BASS   Deep Sub": the category in capitals, three spaces, then the name.
    presetButton.setButtonText (category.isEmpty() ? processor->currentPresetName
                                                   : category.toUpperCase() + "   " + processor->currentPresetName);
    repaint();
}

void TopBar::setTab (int tab)
{
    // Any tab other than 0 or 1 turns both buttons off; onTabChanged still receives that number.
    synthButton.setToggleState (tab == 0, juce::dontSendNotification);
    extensionsButton.setToggleState (tab == 1, juce::dontSendNotification);
    if (onTabChanged)
        onTabChanged (tab);
}

void TopBar::stepPreset (int delta)
{
    const int n = (int) processor->presets.size();
    // The double modulo wraps both ways: from program 0 with delta -1 and 10 presets, -1 % 10 is
    // -1, plus 10 gives 9, so the last preset loads.
    if (n > 0)
        processor->loadPreset (((processor->getCurrentProgram() + delta) % n + n) % n);
}

juce::PopupMenu TopBar::buildPresetMenu()
{
    juce::StringArray categories;
    std::vector<juce::PopupMenu> submenus;
    const int current = processor->getCurrentProgram();

    // Categories and submenus are built in step, so slot indexes both; presets with no category go
    // under "Other".
    for (size_t i = 0; i < processor->presets.size(); ++i)
    {
        const auto& entry = processor->presets[i];
        const auto category = entry.category.isEmpty() ? juce::String ("Other") : entry.category;
        int slot = categories.indexOf (category);
        if (slot < 0)
        {
            slot = categories.size();
            categories.add (category);
            submenus.emplace_back();
        }
        // Ids are the library index plus 1 because 0 is what a dismissed menu returns; the current
        // preset is ticked.
        submenus[(size_t) slot].addItem ((int) i + 1, entry.name, true, (int) i == current);
    }

    juce::PopupMenu menu;
    for (int c = 0; c < categories.size(); ++c)
        menu.addSubMenu (categories[c], submenus[(size_t) c], true);

    menu.addSeparator();
    menu.addItem (initItemId, "Init (Normal Setting)");
    menu.addItem (showFolderItemId, "Show user presets folder");
    // The menu draws with the bar's look, which the bar outlives only while it exists.
    menu.setLookAndFeel (&barLookAndFeel);
    return menu;
}

void TopBar::showPresetMenu()
{
    // The menu result comes later, so it reaches the bar only if the bar has not been destroyed by
    // then.
    juce::Component::SafePointer<TopBar> bar (this);
    buildPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                                     [bar] (int result)
                                     {
        if (bar != nullptr)
            bar->presetMenuResult (result);
    });
}

void TopBar::presetMenuResult (int result)
{
    if (result == initItemId)
    {
        // A preset left at its defaults, named "Init", is applied directly, not loaded from the
        // library.
        Preset init;
        init.name = "Init";
        processor->applyPreset (init);
    }
    else if (result == showFolderItemId)
    {
        const auto folder = presetFolder();
        // The folder is created first so it can be revealed even before any preset has been saved.
        folder.createDirectory();
        if (revealFolder)
            revealFolder (folder);
    }
    else if (result > 0)
    {
        // Turns the menu id back into the library index.
        processor->loadPreset (result - 1);
    }
}

void TopBar::save (const juce::String& name, const juce::String& problem)
{
    // A refusal reason, if any, is shown above the usual prompt with a blank line between.
    auto* window = new juce::AlertWindow (saveTitle, problem.isEmpty() ? saveMessage : problem + "\n\n" + saveMessage,
                                          juce::MessageBoxIconType::NoIcon, nullptr);
    window->setLookAndFeel (&barLookAndFeel);
    window->addTextEditor ("name", name, {}, false);
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Each new dialog replaces the one kept here, so the destructor finds whichever is open.
    dialog = window;

    // The field comes first when the dialog's window takes the keyboard focus (which a window
    // manager gives it later), and the buttons after it: typing replaces the selected name at once.
    auto* field = window->getTextEditor ("name");
    field->setExplicitFocusOrder (1);
    field->removeColour (juce::TextEditor::outlineColourId); // the look's own, not the dialog's pick

    juce::Component::SafePointer<TopBar> bar (this);
    juce::Component::SafePointer<juce::AlertWindow> shown (window);
    // The window is modal and deletes itself when dismissed, so nothing here frees it.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [bar, shown] (int result)
                                 {
        // The typed text is read from the window only while both the bar and the window still
        // exist.
        if (bar != nullptr && shown != nullptr)
            bar->saveDialogResult (result, shown->getTextEditorContents ("name"));
                             }),
                             true);
    field->grabKeyboardFocus();
}

void TopBar::saveDialogResult (int result, const juce::String& typedName)
{
    if (result != 1)
        return;

    // The typed name is trimmed for checking and saving, but retries show it as typed.
    const auto name = typedName.trim();
    const auto problem = problemWithPresetName (name);
    if (problem.isNotEmpty())
    {
        // The dialog opens again with what the user typed and why it was refused.
        save (typedName, problem);
        return;
    }

    // Names that differ only in characters a file name cannot hold share one file.
    const auto file = userPresetFile (name);
    const auto stored = presetNameInFile (file);
    // A different stored name means another preset already owns the file; the same name, or no
    // preset in the file, saves straight away.
    if (stored.isNotEmpty() && stored != name)
    {
        askBeforeReplacing (name, stored, file);
        return;
    }

    saveOrSayWhyNot (name, typedName);
}

void TopBar::saveOrSayWhyNot (const juce::String& name, const juce::String& typedName)
{
    juce::String whyNot;
    // The processor fills whyNot when it cannot write, and the save dialog comes back with that
    // reason.
    if (! processor->saveUserPreset (name, &whyNot))
        save (typedName, "The preset could not be saved. " + whyNot);
}

void TopBar::askBeforeReplacing (const juce::String& name, const juce::String& otherName, const juce::File& file)
{
    auto* window = new juce::AlertWindow (saveTitle,
                                          "The preset \"" + otherName + "\" is stored in the file " + file.getFileName()
                                              + ", where \"" + name + "\" would be saved. Replace it?",
                                          juce::MessageBoxIconType::QuestionIcon, nullptr);
    window->setLookAndFeel (&barLookAndFeel);
    window->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The replace question becomes the dialog the destructor closes.
    dialog = window;

    juce::Component::SafePointer<TopBar> bar (this);
    // The name is captured by value, because the question has no text field to read it back from.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [bar, name] (int result)
                                 {
        if (bar != nullptr)
            bar->replaceDialogResult (result, name);
                             }),
                             true);
}

void TopBar::replaceDialogResult (int result, const juce::String& name)
{
    // Replace saves under the trimmed name; Cancel reopens the save dialog with that name so
    // another can be chosen.
    if (result == 1)
        saveOrSayWhyNot (name, name);
    else
        save (name);
}
} // namespace qv
