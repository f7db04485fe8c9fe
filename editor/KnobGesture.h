#pragma once
// Turning a panel knob with the mouse, for both panels: a vertical drag (finer with a modifier),
// stepped travel for a switch, the wheel, a double click back to the default, and a two-position
// knob that flips on the press. Each drag is one change gesture for the host.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace qv
{
// How a panel's knobs answer the mouse.
struct KnobFeel
{
    float dragPerPixel = 0.0f;     // share of a continuous knob's travel per pixel dragged upward
    float fineDragPerPixel = 0.0f; // the same while one of fineDragKeys is held
    juce::ModifierKeys fineDragKeys;
    float pixelsPerStep = 0.0f;    // drag that moves a stepped knob one step (one step per event at most)
    float wheelPerUnit = 0.0f;     // share of the travel per unit of wheel movement
    float fineWheelPerUnit = 0.0f; // the same while one of fineWheelKeys is held
    juce::ModifierKeys fineWheelKeys;
    float wheelStepThreshold = 0.05f; // wheel movement beyond which a stepped knob moves one step
};

class KnobGesture
{
public:
    // What the gesture needs to know of a panel's knobs, by knob index.
    class Knobs
    {
    public:
        virtual ~Knobs() = default;
        virtual juce::RangedAudioParameter* knobParameter (int knob) const = 0;
        virtual int knobSteps (int knob) const = 0;                    // 0 for a continuous knob
        virtual float knobTravel (int knob) const = 0;                 // the values a continuous knob's drag crosses
        virtual bool flipsOnPress (int knob) const = 0;                // a two-position knob
        virtual std::optional<float> knobDefault (int knob) const = 0; // none: a double click does nothing
        virtual float getKnobValue (int knob) const = 0;
        virtual void setKnobValue (int knob, float value) = 0;
        virtual int findKnobAt (juce::Point<float> position) const = 0; // -1 off every knob
    };

    KnobGesture (Knobs& knobsToTurn, const KnobFeel& gestureFeel) : knobs (knobsToTurn), feel (gestureFeel) {}

    void press (int knob, const juce::MouseEvent& e);
    void drag (const juce::MouseEvent& e);
    // Ends the gesture; false when none was open.
    bool release (const juce::MouseEvent& e);
    void doubleClick (int knob);
    void wheel (int knob, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

    // A panel's double clicks and wheel moves, handed over as they come: they act on the knob
    // under the mouse, if any.
    void doubleClickAt (const juce::MouseEvent& e);
    void wheelAt (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

    // The drag under way, read by the panels under these names.
    int dragKnob = -1;            // the knob being turned, -1 when none
    juce::Point<float> lastMouse; // mouse position at the drag's previous event
    float dragAccum = 0.0f;       // vertical travel a stepped knob has collected towards its next step
    bool toggleDrag = false;      // the press flipped a two-position knob, so the drag is ignored

private:
    void begin (int knob);
    void end (int knob);

    Knobs& knobs;
    const KnobFeel feel;
};
} // namespace qv
