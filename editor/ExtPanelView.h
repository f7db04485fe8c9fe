#pragma once
// The EXTENSIONS tab: the 31 settings as knobs on their own panel, with the input-signal LED
// beside the vocoder heading and a value box for the knob being turned or hovered.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "KnobGesture.h"
#include "MorvaneProcessor.h"
#include "PanelLayout.h"
#include "UiAssets.h"

namespace qv
{
class ExtPanelView : public juce::Component, private KnobGesture::Knobs
{
public:
    explicit ExtPanelView (MorvaneProcessor& processor);
    ~ExtPanelView() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    // The editor's clock ticks the panel this often.
    static constexpr double tickPeriodMs = 33.0;
    // Repaints the panel when a knob's value or the input level has changed since the last tick.
    void tick (double nowMs);

    // The knob whose hit circle holds the point (view pixels), first in table order; -1 for none.
    int findKnobAt (juce::Point<float> p) const noexcept override;

    // A knob's value in its setting's own units: a choice index or a value in [min, max].
    float getKnobValue (int knob) const override;
    // Clamps (and for a stepped knob rounds) the value into the knob's range and tells the host.
    void setKnobValue (int knob, float value) override;

private:
    struct ExtKnob
    {
        const ExtKnobInfo* info = nullptr;
        const SettingInfo* setting = nullptr;
        juce::RangedAudioParameter* param = nullptr;
        float x = 0.0f, y = 0.0f;
        float radius = 0.0f;
        float lastValue = -999.0f;
    };

    float pointerAngle (const ExtKnob& knob, float value) const noexcept;
    juce::RangedAudioParameter* knobParameter (int knob) const override;
    int knobSteps (int knob) const override;
    float knobTravel (int knob) const override;
    bool flipsOnPress (int knob) const override;
    std::optional<float> knobDefault (int knob) const override;

    MorvaneProcessor& processor;
    const UiAssets& assets;
    std::vector<ExtKnob> knobs;
    KnobGesture knobGesture;
    int hoverKnob = -1;
    float lastLevel = 0.0f;

public:
    // The knob drag under way, kept by knobGesture and read here under the panel's own names.
    const int& dragKnob { knobGesture.dragKnob };        // -1 when no knob is turned
    const float& lastMouseY { knobGesture.lastMouse.y }; // at the drag's previous event
    const float& dragAccum { knobGesture.dragAccum };    // travel a stepped knob has collected
    const bool& toggleDrag { knobGesture.toggleDrag };   // the press flipped a two-position knob

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtPanelView)
};
} // namespace qv
