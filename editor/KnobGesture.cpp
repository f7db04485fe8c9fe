#include "KnobGesture.h"

#include <cmath>

namespace qv
{
namespace
{
bool anyHeld (const juce::ModifierKeys& held, const juce::ModifierKeys& keys) noexcept
{
    return (held.getRawFlags() & keys.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers) != 0;
}
} // namespace

void KnobGesture::begin (int knob)
{
    if (auto* param = knobs.knobParameter (knob))
        param->beginChangeGesture();
}

void KnobGesture::end (int knob)
{
    if (auto* param = knobs.knobParameter (knob))
        param->endChangeGesture();
}

void KnobGesture::press (int knob, const juce::MouseEvent& e)
{
    dragKnob = knob;
    lastMouse = e.position;
    dragAccum = 0.0f;
    begin (knob);
    // A two-position knob flips on the press and then ignores the drag.
    toggleDrag = knobs.flipsOnPress (knob);
    if (toggleDrag)
        knobs.setKnobValue (knob, knobs.getKnobValue (knob) > 0.5f ? 0.0f : 1.0f);
    e.source.enableUnboundedMouseMovement (! toggleDrag);
}

void KnobGesture::drag (const juce::MouseEvent& e)
{
    if (dragKnob < 0 || toggleDrag)
        return;
    const float dy = lastMouse.y - e.position.y; // upward turns the knob up
    lastMouse = e.position;

    if (knobs.knobSteps (dragKnob) > 0)
    {
        // However far one event goes, it moves the knob one step at most; the rest is dropped.
        dragAccum += dy;
        if (std::abs (dragAccum) >= feel.pixelsPerStep)
        {
            knobs.setKnobValue (dragKnob,
                                std::round (knobs.getKnobValue (dragKnob)) + (dragAccum > 0.0f ? 1.0f : -1.0f));
            dragAccum = 0.0f;
        }
        return;
    }
    const float perPixel = anyHeld (e.mods, feel.fineDragKeys) ? feel.fineDragPerPixel : feel.dragPerPixel;
    knobs.setKnobValue (dragKnob, knobs.getKnobValue (dragKnob) + knobs.knobTravel (dragKnob) * dy * perPixel);
}

bool KnobGesture::release (const juce::MouseEvent& e)
{
    if (dragKnob < 0)
        return false;
    end (dragKnob);
    e.source.enableUnboundedMouseMovement (false);
    dragKnob = -1;
    return true;
}

void KnobGesture::doubleClick (int knob)
{
    // Its two presses have already flipped a knob that flips on a press there and back.
    if (knobs.flipsOnPress (knob))
        return;
    const auto value = knobs.knobDefault (knob);
    if (! value.has_value())
        return;
    // The press before the double click has opened a gesture on this knob already; one of its own
    // inside it would reach the host as begin, begin, end, end.
    const bool pressGestureOpen = knob == dragKnob;
    if (! pressGestureOpen)
        begin (knob);
    knobs.setKnobValue (knob, *value);
    if (! pressGestureOpen)
        end (knob);
}

void KnobGesture::wheel (int knob, const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    const float d = details.isReversed ? -details.deltaY : details.deltaY;
    if (knobs.knobSteps (knob) > 0)
    {
        if (std::abs (d) > feel.wheelStepThreshold)
            knobs.setKnobValue (knob, std::round (knobs.getKnobValue (knob)) + (d > 0.0f ? 1.0f : -1.0f));
        return;
    }
    const float perUnit = anyHeld (e.mods, feel.fineWheelKeys) ? feel.fineWheelPerUnit : feel.wheelPerUnit;
    knobs.setKnobValue (knob, knobs.getKnobValue (knob) + knobs.knobTravel (knob) * d * perUnit);
}

void KnobGesture::doubleClickAt (const juce::MouseEvent& e)
{
    if (const int knob = knobs.findKnobAt (e.position); knob >= 0)
        doubleClick (knob);
}

void KnobGesture::wheelAt (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (const int knob = knobs.findKnobAt (e.position); knob >= 0)
        wheel (knob, e, details);
}
} // namespace qv
