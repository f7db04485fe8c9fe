// The knob gesture shared by both panels, on a small panel of three knobs of its own with a feel
// unlike either panel's: the modifiers for fine travel, the travel per step and the wheel come
// from the feel alone.
#include <gtest/gtest.h>

#include <vector>

#include "EditorTestSupport.h"
#include "KnobGesture.h"

namespace
{
// Knob 0 continuous over a travel of 2, knob 1 a five-position switch, knob 2 a two-position knob.
struct ThreeKnobs : juce::Component, qv::KnobGesture::Knobs
{
    explicit ThreeKnobs (const qv::KnobFeel& feel) : gesture (*this, feel) {}

    juce::RangedAudioParameter* knobParameter (int) const override { return nullptr; }
    int knobSteps (int knob) const override { return knob == 1 ? 5 : knob == 2 ? 2 : 0; }
    float knobTravel (int knob) const override { return knob == 0 ? 2.0f : 1.0f; }
    bool flipsOnPress (int knob) const override { return knob == 2; }
    std::optional<float> knobDefault (int knob) const override
    {
        return knob == 2 ? std::nullopt : std::optional<float> (knob == 0 ? 0.5f : 3.0f);
    }
    float getKnobValue (int knob) const override { return values[(size_t) knob]; }
    void setKnobValue (int knob, float value) override { values[(size_t) knob] = value; }
    int findKnobAt (juce::Point<float>) const override { return knobUnderMouse; }

    void mouseDown (const juce::MouseEvent& e) override { gesture.press (knobUnderMouse, e); }
    void mouseDrag (const juce::MouseEvent& e) override { gesture.drag (e); }
    void mouseUp (const juce::MouseEvent& e) override { gesture.release (e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { gesture.doubleClickAt (e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        gesture.wheelAt (e, wheel);
    }

    std::vector<float> values { 0.0f, 0.0f, 0.0f };
    int knobUnderMouse = 0;
    qv::KnobGesture gesture;
};

// Fine with Alt only, 100 px across the travel (1000 fine), 10 px a step, a wheel unit half the
// travel (a tenth with Ctrl).
const qv::KnobFeel altFeel { 1.0f / 100.0f, 1.0f / 1000.0f, juce::ModifierKeys (juce::ModifierKeys::altModifier), 10.0f,
                             0.5f,          0.1f,           juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) };
} // namespace

TEST (KnobGesture, DragsFollowTheFeelsTravelAndFineKeys)
{
    const auto alt = MouseDriver::left (juce::ModifierKeys::altModifier);
    const auto shift = MouseDriver::left (juce::ModifierKeys::shiftModifier);
    const struct
    {
        int knob;
        std::vector<float> upward;
        juce::ModifierKeys mods;
        float expected;
    } cases[] = {
        { 0, { 10 }, MouseDriver::left(), 0.2f }, // 2 x 10 / 100
        { 0, { 10 }, alt, 0.02f },                // 2 x 10 / 1000
        { 0, { 10 }, shift, 0.2f },               // Shift is not this feel's fine key
        { 0, { -5, 15 }, MouseDriver::left(), 0.2f },
        { 1, { 9 }, MouseDriver::left(), 0.0f },    // short of a step
        { 1, { 4, 6 }, MouseDriver::left(), 1.0f }, // travel collects over events
        { 1, { 35 }, MouseDriver::left(), 1.0f },   // one step per event however far
        { 1, { 10, 10, 10 }, MouseDriver::left(), 3.0f },
        { 2, { 50 }, MouseDriver::left(), 1.0f }, // flipped by the press, the drag ignored
    };
    for (const auto& c : cases)
    {
        ThreeKnobs panel (altFeel);
        panel.knobUnderMouse = c.knob;
        MouseDriver mouse (panel);
        juce::Point<float> p (50.0f, 200.0f);
        mouse.down (p, c.mods);
        EXPECT_EQ (panel.gesture.dragKnob, c.knob);
        for (const float dy : c.upward)
            mouse.drag (p -= juce::Point<float> (0.0f, dy), c.mods);
        mouse.up (p, c.mods);
        EXPECT_EQ (panel.gesture.dragKnob, -1);
        EXPECT_NEAR (panel.values[(size_t) c.knob], c.expected, 1.0e-5f)
            << "knob " << c.knob << " case " << (&c - cases);
    }
}

TEST (KnobGesture, KeepsTheKnobTheLastMouseTheCollectedTravelAndTheFlipOfTheDrag)
{
    ThreeKnobs panel (altFeel);
    MouseDriver mouse (panel);
    EXPECT_EQ (panel.gesture.dragKnob, -1);

    // A switch: 10 px a step, the travel collected between steps.
    panel.knobUnderMouse = 1;
    mouse.down ({ 50.0f, 200.0f });
    EXPECT_EQ (panel.gesture.dragKnob, 1);
    EXPECT_EQ (panel.gesture.lastMouse, juce::Point<float> (50.0f, 200.0f));
    EXPECT_FALSE (panel.gesture.toggleDrag);
    mouse.drag ({ 53.0f, 196.0f });
    EXPECT_EQ (panel.gesture.dragAccum, 4.0f);
    EXPECT_EQ (panel.gesture.lastMouse, juce::Point<float> (53.0f, 196.0f));
    mouse.drag ({ 53.0f, 199.0f });
    EXPECT_EQ (panel.gesture.dragAccum, 1.0f) << "downward travel takes away";
    mouse.drag ({ 53.0f, 190.0f });
    EXPECT_EQ (panel.gesture.dragAccum, 0.0f) << "a step empties the collection";
    EXPECT_EQ (panel.values[1], 1.0f);
    mouse.drag ({ 53.0f, 197.0f });
    EXPECT_EQ (panel.gesture.dragAccum, -7.0f);
    mouse.up ({ 53.0f, 197.0f });
    EXPECT_EQ (panel.gesture.dragKnob, -1);

    // The next press starts its own collection.
    mouse.down ({ 50.0f, 100.0f });
    EXPECT_EQ (panel.gesture.dragAccum, 0.0f);
    mouse.up ({ 50.0f, 100.0f });

    // A two-position knob: flipped by the press, its drag ignored.
    panel.knobUnderMouse = 2;
    mouse.down ({ 50.0f, 100.0f });
    EXPECT_TRUE (panel.gesture.toggleDrag);
    mouse.drag ({ 50.0f, 40.0f });
    EXPECT_EQ (panel.gesture.lastMouse, juce::Point<float> (50.0f, 100.0f));
    EXPECT_EQ (panel.values[2], 1.0f);
    mouse.up ({ 50.0f, 40.0f });
    EXPECT_EQ (panel.gesture.dragKnob, -1);

    panel.knobUnderMouse = 0;
    mouse.down ({ 50.0f, 100.0f });
    EXPECT_FALSE (panel.gesture.toggleDrag) << "a continuous knob follows the drag again";
    mouse.drag ({ 50.0f, 90.0f });
    EXPECT_NEAR (panel.values[0], 0.2f, 1.0e-6f);
    mouse.up ({ 50.0f, 90.0f });
}

TEST (KnobGesture, TheWheelAndTheDoubleClickFollowTheFeelAndTheKnob)
{
    ThreeKnobs panel (altFeel);
    MouseDriver mouse (panel);
    juce::MouseWheelDetails wheel {};
    const auto at = mouse.event ({ 50.0f, 50.0f }, {});
    const auto withCtrl = mouse.event ({ 50.0f, 50.0f }, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));

    wheel.deltaY = 0.2f;
    panel.gesture.wheel (0, at, wheel);
    EXPECT_NEAR (panel.values[0], 0.2f, 1.0e-6f); // 2 x 0.2 x 0.5
    panel.gesture.wheel (0, withCtrl, wheel);
    EXPECT_NEAR (panel.values[0], 0.24f, 1.0e-6f); // + 2 x 0.2 x 0.1
    wheel.isReversed = true;
    panel.gesture.wheel (0, at, wheel);
    EXPECT_NEAR (panel.values[0], 0.04f, 1.0e-6f);

    wheel = {};
    wheel.deltaY = 0.05f;
    panel.gesture.wheel (1, at, wheel);
    EXPECT_EQ (panel.values[1], 0.0f) << "at the threshold a switch stays";
    wheel.deltaY = 0.06f;
    panel.gesture.wheel (1, at, wheel);
    EXPECT_EQ (panel.values[1], 1.0f);

    // A double click returns a knob to its default, and leaves one without a default alone.
    panel.knobUnderMouse = 0;
    mouse.doubleClick ({ 50.0f, 50.0f });
    EXPECT_EQ (panel.values[0], 0.5f);
    panel.knobUnderMouse = 2;
    mouse.doubleClick ({ 50.0f, 50.0f });
    EXPECT_EQ (panel.values[2], 0.0f) << "flipped by each press, there and back";
    EXPECT_EQ (panel.gesture.dragKnob, -1);

    // The wheel turns the knob under the mouse; off every knob neither it nor a double click
    // does anything.
    panel.knobUnderMouse = 0;
    mouse.wheel ({ 50.0f, 50.0f }, 0.2f);
    EXPECT_NEAR (panel.values[0], 0.7f, 1.0e-6f);
    panel.knobUnderMouse = -1;
    const auto before = panel.values;
    mouse.wheel ({ 50.0f, 50.0f }, 0.2f);
    mouse.doubleClick ({ 50.0f, 50.0f });
    EXPECT_EQ (panel.values, before);
}
