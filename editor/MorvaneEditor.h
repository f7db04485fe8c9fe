#pragma once
// The synthesizer's window content: the top bar, the patch panel (or the extensions panel in its
// place), the keyboard and the lower bar in one column at a fixed natural size, scaled as a whole
// to the window's width; in a window of other proportions it is fitted inside and centred.

#include <juce_audio_processors/juce_audio_processors.h>

#include "EditorLookAndFeel.h"
#include "ExtPanelView.h"
#include "KeyboardView.h"
#include "LowerBar.h"
#include "MorvaneProcessor.h"
#include "PanelView.h"
#include "TopBar.h"
#include "ViewClock.h"
#include "WindowFit.h"

class MorvaneEditor : public juce::AudioProcessorEditor, private juce::ComponentListener, private juce::Timer
{
public:
    explicit MorvaneEditor (MorvaneProcessor&);
    ~MorvaneEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Where the window stood on the screen the last time the interface filled it, that is at a
    // size of the editor's own and not one a window manager imposed by maximizing or tiling it:
    // the place the window goes back to, to be remembered for the next start. Nothing while the
    // window has never stood at its own size (a place counts once the window has stayed there for
    // a moment, or stands there still).
    std::optional<juce::Point<int>> windowPlaceAtOwnSize() const;
    // Called with that place each time it changes.
    std::function<void (juce::Point<int>)> onWindowPlaceAtOwnSize;

    static constexpr int topBarHeight = 46;
    static constexpr int lowerBarHeight = 30;
    // Behind the interface, seen where the window is not in the interface's proportions.
    static constexpr juce::uint32 backgroundColour = 0xff0e0e0f;

    MorvaneProcessor& processorRef;

private:
    // Before the views, so that their text is laid out in the editor's typeface from the start.
    qv::EditorTypefaceScope typeface;

public:
    juce::Component content;
    qv::TopBar topBar;
    qv::PanelView panelView;
    qv::ExtPanelView extPanelView;
    qv::KeyboardView keyboardView;
    qv::LowerBar lowerBar;
    int naturalWidth = 0;
    int naturalHeight = 0;
    // Ticks the patch panel, the extensions panel, the keyboard and the lower bar, each at its own
    // period while it shows.
    qv::ViewClock viewClock;

private:
    // The resize limits, never larger than the screen the window is on.
    qv::ScreenFitConstrainer windowFit { *this };
    // The Audio/MIDI settings dialog keeps the focus while it is open.
    qv::FrontDialogs frontDialogs;

    void parentHierarchyChanged() override;
    void componentMovedOrResized (juce::Component& window, bool wasMoved, bool wasResized) override;
    void timerCallback() override;
    bool interfaceFillsEditor() const;
    bool windowStandsAt (juce::Point<int> place) const;
    juce::Component::SafePointer<juce::Component> watchedWindow;
    std::optional<juce::Point<int>> placeAtOwnSize;
    // The window's place at its own size, until it has stood there for placeSettleMs.
    std::optional<juce::Point<int>> placeToSettle;
    static constexpr int placeSettleMs = 250;

    // The window's vertical blank beats the views' clock.
    juce::VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneEditor)
};
