#pragma once
// The synthesizer's window content: the top bar, the patch panel (or the extensions panel in its
// place), the keyboard and the lower bar in one column at a fixed natural size, scaled as a whole
// to the window's width.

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

class MorvaneEditor : public juce::AudioProcessorEditor
{
public:
    explicit MorvaneEditor (MorvaneProcessor&);
    ~MorvaneEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int topBarHeight = 46;
    static constexpr int lowerBarHeight = 30;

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

    // The window's vertical blank beats the views' clock.
    juce::VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneEditor)
};
