#pragma once
// The status strip at the bottom of the editor: voice mode, MIDI activity lamps, the audio input
// meter, the keyboard octave with its buttons, the CPU load and the version.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MorvaneProcessor;

namespace qv
{
class LowerBar : public juce::Component
{
public:
    explicit LowerBar (MorvaneProcessor&);
    ~LowerBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The editor's clock ticks the bar this often.
    static constexpr double tickPeriodMs = 66.0;
    // Takes the MIDI activity flags and repaints the parts that changed since the last tick.
    void tick (double nowMs);

    // Called with -1 by "-" and +1 by "+"; the editor owns the octave and writes octaveShown.
    std::function<void (int)> onOctaveChange;
    int octaveShown = 0;

    // A lamp stays lit for this many ticks after the tick that took its activity flag.
    static constexpr int activityHoldTicks = 3;

    // The text beside "VOICES": the voice mode and, when on, the unison voice count.
    static juce::String voiceText (float voicesRaw, float unisonRaw);

    // The meter's track and the length of its fill for an input level.
    static constexpr float meterX = 548.0f;
    static constexpr float meterWidth = 90.0f;
    static float meterFillWidth (float level) noexcept;

private:
    // What the bar shows that can change on its own; the tick repaints only the parts that differ
    // from what was painted last, so an idle window costs no drawing.
    struct Shown
    {
        juce::String voices;
        bool midiIn = false, midiOut = false;
        float meterFill = -1.0f;
        bool meterHot = false;
        juce::String cpu;
    };
    Shown shownNow() const;

    void drawStatusText (juce::Graphics&, int x, const juce::String& text, juce::Colour colour, bool bold,
                         int width) const;
    void drawActivityLed (juce::Graphics&, int x, const juce::String& label, bool on) const;

    MorvaneProcessor* processor;
    juce::TextButton minusButton { "-" };
    juce::TextButton plusButton { "+" };
    int midiInHold = 0;
    int midiOutHold = 0;
    Shown lastShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowerBar)
};
} // namespace qv
