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
    active = knob;
    lastY = e.position.y;
    stepTravel = 0.0f;
    begin (knob);
    // A two-position knob flips on the press and then ignores the drag.
    flipped = knobs.flipsOnPress (knob);
    if (flipped)
        knobs.setKnobValue (knob, knobs.getKnobValue (knob) > 0.5f ? 0.0f : 1.0f);
    e.source.enableUnboundedMouseMovement (! flipped);
}

void KnobGesture::drag (const juce::MouseEvent& e)
{
    if (active < 0 || flipped)
        return;
    const float dy = lastY - e.position.y; // upward turns the knob up
    lastY = e.position.y;

    if (knobs.knobSteps (active) > 0)
    {
        // However far one event goes, it moves the knob one step at most; the rest is dropped.
        stepTravel += dy;
        if (std::abs (stepTravel) >= feel.pixelsPerStep)
        {
            knobs.setKnobValue (active, std::round (knobs.getKnobValue (active)) + (stepTravel > 0.0f ? 1.0f : -1.0f));
            stepTravel = 0.0f;
        }
        return;
    }
    const float perPixel = anyHeld (e.mods, feel.fineDragKeys) ? feel.fineDragPerPixel : feel.dragPerPixel;
    knobs.setKnobValue (active, knobs.getKnobValue (active) + knobs.knobTravel (active) * dy * perPixel);
}

bool KnobGesture::release (const juce::MouseEvent& e)
{
    if (active < 0)
        return false;
    end (active);
    e.source.enableUnboundedMouseMovement (false);
    active = -1;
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
    const bool pressGestureOpen = knob == active;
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
