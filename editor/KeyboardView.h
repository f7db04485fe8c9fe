#pragma once
// The on-screen keyboard: 37 keys played into the processor's keyboard state on channel 1, the
// control wheel and the momentary switch, all drawn from the keyboard images. Its tick mirrors the
// keyboard state, the wheel and the switch, so MIDI input shows on screen.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

#include "UiAssets.h"

class MorvaneProcessor;

namespace qv
{
class KeyboardView : public juce::Component
{
public:
    explicit KeyboardView (MorvaneProcessor&);
    ~KeyboardView() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The editor's clock ticks the keyboard this often.
    static constexpr double tickPeriodMs = 25.0;
    // Repaints the keyboard when a key, the wheel or the switch has changed since the last tick.
    void tick (double nowMs);

    // Sends the note-off of the key held by the mouse, if any, and forgets it.
    void releaseKey();

    // Octave shift, -2 to 2; the editor's octave callback writes it after releasing the key.
    int octave = 0;
    // Mouse y (view pixels) at the wheel drag's previous event.
    float lastMouseY = 0.0f;

    // One seventieth: an upward drag of 70 view pixels turns the wheel from 0 to full.
    static constexpr float wheelPerPixel = 1.0f / 70.0f;
    // Wheel values closer to the centre than this snap to 0.
    static constexpr float wheelDeadZone = 0.04f;

    // The MIDI note a key plays at an octave shift, within 0 to 127.
    static int noteForKey (int key, int octaveShift) noexcept;

private:
    void pressKeyAt (juce::Point<float> position);
    void drawKey (juce::Graphics& g, const KeyShape& key, const juce::Image& image, bool pressed) const;
    bool isNoteOn (int key) const;
    bool inSwitchArea (juce::Point<float> imagePoint) const noexcept;
    bool inWheelArea (juce::Point<float> imagePoint) const noexcept;

    MorvaneProcessor* processor;
    int heldMidiNote = -1;
    int heldKey = -1;
    bool wheelDragging = false;
    // The switch was turned on by the press under way, so its release may turn it off; a switch
    // held by MIDI controller 64 stays on.
    bool switchSetByPress = false;
    bool lastSwitch = false;
    // The wheel value of a drag before the dead zone: slow drags add up here, move by move.
    float wheelDragValue = 0.0f;
    float lastWheel = 9.0f; // outside -1 to 1, so the first tick repaints
    std::uint64_t lastKeyBits = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardView)
};
} // namespace qv
