#pragma once
// The strip at the top of the editor: title, preset stepping, the preset menu, the save dialog
// and the two tabs. All preset work is the processor's; the bar only chooses what to call.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "EditorLookAndFeel.h"

class MorvaneProcessor;

namespace qv
{
// The editor's look with the bar's button font, for the bar, its menu and its dialogs.
class BarLookAndFeel : public EditorLookAndFeel
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};

// Why a save name is refused, or an empty text when it may be saved.
juce::String problemWithPresetName (const juce::String& trimmedName);

class TopBar : public juce::Component
{
public:
    explicit TopBar (MorvaneProcessor&);
    ~TopBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows the current preset (with its category when the index still points at it).
    void refreshPresetName();
    // Turns on the tab button of tab 0 (SYNTH) or 1 (EXTENSIONS) and tells onTabChanged.
    void setTab (int tab);

    std::function<void (int)> onTabChanged;

    // Menu ids besides the presets (library index + 1).
    static constexpr int initItemId = 10000;
    static constexpr int showFolderItemId = 10001;

    // The preset menu: one submenu per category in the order of first appearance, then
    // "Init (Normal Setting)" and "Show user presets folder".
    juce::PopupMenu buildPresetMenu();
    // What a menu result does; 0 (dismissed) does nothing.
    void presetMenuResult (int result);
    // What the save dialog's result does with the typed name: save it, ask before replacing
    // another preset's file, or open the dialog again with the reason the name was refused.
    void saveDialogResult (int result, const juce::String& typedName);
    // The answer to "replace the other preset?": 1 saves, anything else opens the save dialog again.
    void replaceDialogResult (int result, const juce::String& name);

    // Reveals the user preset folder in the file browser; tests put their own here.
    std::function<void (const juce::File&)> revealFolder = [] (const juce::File& folder) { folder.revealToUser(); };

    // The save or replace dialog while one is open, else null.
    juce::AlertWindow* openDialog() const noexcept { return dialog.getComponent(); }

    // Where the title and the maker mark are drawn: the title measured in the current typeface,
    // the mark after it with a gap, never left of its usual place.
    juce::Rectangle<float> titleArea() const;
    juce::Rectangle<float> makerMarkArea() const;

private:
    void stepPreset (int delta);
    void showPresetMenu();
    void save (const juce::String& name, const juce::String& problem = {});
    // Saves under the name; when the write fails, the save dialog opens again with the typed
    // name and the reason.
    void saveOrSayWhyNot (const juce::String& name, const juce::String& typedName);
    void askBeforeReplacing (const juce::String& name, const juce::String& otherName, const juce::File& file);

    MorvaneProcessor* processor;
    BarLookAndFeel barLookAndFeel;
    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton presetButton;
    juce::TextButton synthButton { "SYNTH" };
    juce::TextButton extensionsButton { "EXTENSIONS" };
    juce::Component::SafePointer<juce::AlertWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};
} // namespace qv
