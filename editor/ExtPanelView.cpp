/*
 * Draws the extensions panel from its background image: one knob per entry of extKnobInfos, an
 * input-level LED, and a value box for the knob being dragged or hovered. Every mouse event goes
 * to a KnobGesture, which reads and writes values only through the Knobs callbacks here. Those
 * callbacks convert between a setting's own units and the parameter's normalised 0 to 1 value. The
 * constructor pairs each table entry with its setting row and host parameter and places it in view
 * pixels. tick polls the knob values and the input level, so host automation and audio show
 * without any listener.
 */
#include "ExtPanelView.h"

#include <cmath>

#include "Parameters.h"
#include "SynthTables.h"
#include "ValueBox.h"

namespace qv
{
namespace
{
// A 220 px drag crosses the whole range, five times finer with Shift; a switch needs 24 px per
// step; a wheel unit moves a knob 8 % of its range, with no finer wheel.
const KnobFeel extKnobFeel {
    1.0f / 220.0f, 1.0f / 1100.0f,      juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 24.0f, 0.08f,
    0.08f,         juce::ModifierKeys()
};
// The input level must move by more than this between ticks to cause a repaint, so small jitter
// does not redraw the panel every 33 ms.
constexpr float levelChangeForRepaint = 0.01f;
// The input level is multiplied by this and clamped to 1, so a raw level of 0.25 lights the LED
// fully.
constexpr float ledLevelGain = 4.0f;
// The LED stays dark at or below this scaled level, which is a raw level of 0.005.
constexpr float ledThreshold = 0.02f;
constexpr float ledGlowRadius = 15.0f;
constexpr float ledGlowAlpha = 0.6f;
// Painted over the whole panel when the background image did not load.
const juce::Colour fallbackFill { 0xff1d1d1f };

// Two steps make a knob that KnobGesture flips on the press instead of dragging.
bool isToggle (const ExtKnobInfo& info) noexcept { return info.steps == 2; }
} // namespace

ExtPanelView::ExtPanelView (MorvaneProcessor& p)
    : processor (p), assets (UiAssets::get()), knobGesture (*this, extKnobFeel)
{
    // The view is half the size of the artwork in assets, which matches the 0.5 applied to each
    // knob radius below.
    setSize ((int) ((float) assets.width * 0.5f), (int) ((float) assets.height * 0.5f));

    // Reserving space up front lets the loop append every table entry without reallocating.
    knobs.reserve ((size_t) numExtKnobs);
    const auto& settings = settingInfos();
    for (const auto& info : extKnobInfos)
    {
        ExtKnob knob;
        knob.info = &info;
        const int row = findSetting (info.id);
        // A knob with no setting row keeps a null setting. It then has no value text, no default
        // for a double click and a travel of 1, and a continuous knob is not clamped.
        knob.setting = row >= 0 ? &settings[(size_t) row] : nullptr;
        // The parameter may be null. The value accessors then read 0 and write nothing.
        knob.param = processor.parameters.getParameter (info.id);
        const auto centre = assets.panelToView (info.x, info.y);
        knob.x = centre.x;
        knob.y = centre.y;
        knob.radius = info.radius * assets.pxPerUnit * 0.5f;
        knobs.push_back (knob);
    }
}

ExtPanelView::~ExtPanelView() = default;

int ExtPanelView::findKnobAt (juce::Point<float> p) const noexcept
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& k = knobs[i];
        // The hit circle sits knobHitLift radii above the drawn centre and reaches
        // extKnobHitFactor radii. Where two circles overlap, the earlier knob in the table wins.
        const juce::Point<float> centre (k.x, k.y - knobHitLift * k.radius);
        if (p.getDistanceFrom (centre) < extKnobHitFactor * k.radius)
            return (int) i;
    }
    return -1;
}

float ExtPanelView::getKnobValue (int knob) const
{
    const auto* param = knobs[(size_t) knob].param;
    if (param == nullptr)
        return 0.0f;
    const float normalised = param->getValue();
    // The normalised value is clamped to 0..1 before conversion. A NaN fails the >= test and
    // becomes 0.
    return param->convertFrom0to1 (normalised >= 0.0f ? juce::jmin (normalised, 1.0f) : 0.0f);
}

void ExtPanelView::setKnobValue (int knob, float value)
{
    const auto& k = knobs[(size_t) knob];
    if (k.param == nullptr)
        return;
    float v = value;
    // A stepped knob is rounded and then clamped to 0..steps-1. For example, with 4 steps, 3.6
    // rounds to 4 and is clamped to 3.
    if (k.info->steps > 0)
    {
        v = std::roundf (v);
        v = v >= 0.0f ? juce::jmin (v, (float) (k.info->steps - 1)) : 0.0f;
    }
    else if (k.setting != nullptr)
    {
        // A continuous knob is clamped to its setting's [min, max]. A NaN fails the comparison and
        // becomes min.
        v = v >= k.setting->min ? juce::jmin (v, k.setting->max) : k.setting->min;
    }
    k.param->setValueNotifyingHost (k.param->convertTo0to1 (v));
}

float ExtPanelView::pointerAngle (const ExtKnob& knob, float value) const noexcept
{
    const auto& info = *knob.info;
    float t = value;
    // A choice index is spread over steps-1 intervals: with 3 steps, index 1 gives t = 0.5,
    // halfway between angleMin and angleMax. A continuous knob maps [min, max] to 0..1. Any other
    // knob uses the value itself as t.
    if (info.steps > 1)
        t = value / (float) (info.steps - 1);
    else if (info.steps == 0 && knob.setting != nullptr)
        t = (value - knob.setting->min) / (knob.setting->max - knob.setting->min);
    return info.angleMin + (info.angleMax - info.angleMin) * t;
}

juce::RangedAudioParameter* ExtPanelView::knobParameter (int knob) const { return knobs[(size_t) knob].param; }

int ExtPanelView::knobSteps (int knob) const { return knobs[(size_t) knob].info->steps; }

float ExtPanelView::knobTravel (int knob) const
{
    const auto* setting = knobs[(size_t) knob].setting;
    // The full range is returned, so a 220 px drag crosses the whole range whatever the setting's
    // units.
    return setting != nullptr ? setting->max - setting->min : 1.0f;
}

bool ExtPanelView::flipsOnPress (int knob) const { return isToggle (*knobs[(size_t) knob].info); }

std::optional<float> ExtPanelView::knobDefault (int knob) const
{
    const auto& k = knobs[(size_t) knob];
    // A knob without a setting has no default, so a double click leaves it alone.
    if (k.setting == nullptr)
        return std::nullopt;
    return k.setting->defaultValue;
}

void ExtPanelView::mouseMove (const juce::MouseEvent& e)
{
    const int k = findKnobAt (e.position);
    if (k == hoverKnob)
        return;
    hoverKnob = k;
    // The cursor changes and the panel repaints only when the hovered knob changes, so the value
    // box follows the mouse.
    setMouseCursor (k >= 0 ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ExtPanelView::mouseExit (const juce::MouseEvent&)
{
    if (hoverKnob < 0)
        return;
    hoverKnob = -1;
    repaint();
}

void ExtPanelView::mouseDown (const juce::MouseEvent& e)
{
    // A press off every knob starts no gesture. The drag and release that follow then find
    // dragKnob at -1 and do nothing.
    if (const int k = findKnobAt (e.position); k >= 0)
        knobGesture.press (k, e);
}

void ExtPanelView::mouseDrag (const juce::MouseEvent& e) { knobGesture.drag (e); }

void ExtPanelView::mouseUp (const juce::MouseEvent& e)
{
    // Repainting here moves the value box from the released knob back to whichever knob is
    // hovered, or removes it.
    knobGesture.release (e);
    repaint();
}

void ExtPanelView::mouseDoubleClick (const juce::MouseEvent& e) { knobGesture.doubleClickAt (e); }

void ExtPanelView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    knobGesture.wheelAt (e, wheel);
}

void ExtPanelView::paint (juce::Graphics& g)
{
    // High-quality resampling is set because the images are stretched to the view's size.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (assets.backgroundExt.isValid())
        g.drawImage (assets.backgroundExt, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (fallbackFill);

    const float raw = processor.inputLevel.load() * ledLevelGain;
    const float level = raw >= 0.0f ? juce::jmin (raw, 1.0f) : 0.0f;
    if (level > ledThreshold)
        drawLitLed (g, assets.ledOn, assets.panelToView (extInputLedU, extInputLedV, ledHeight), level, ledGlowAlpha,
                    ledGlowRadius);

    // Knobs are drawn only when their image loaded.
    if (assets.knobSmall.image.isValid())
        for (size_t i = 0; i < knobs.size(); ++i)
            drawKnob (g, assets.knobSmall, knobs[i].x, knobs[i].y, pointerAngle (knobs[i], getKnobValue ((int) i)));

    // The dragged knob takes precedence over the hovered one, so the box stays on the knob being
    // turned even after the mouse leaves its circle.
    const int subject = dragKnob >= 0 ? dragKnob : hoverKnob;
    if (subject < 0)
        return;
    const auto& knob = knobs[(size_t) subject];
    // The title is the setting's name, or the knob's id when it has no setting. That knob shows an
    // empty value line.
    const auto title = juce::String (knob.setting != nullptr ? knob.setting->name : knob.info->id).toUpperCase();
    const auto text = knob.setting != nullptr ? settingValueText (*knob.setting, getKnobValue (subject))
                                              : juce::String();
    drawValueBox (g, knob.x, knob.y, knob.radius, title, text, getWidth(), extPanelValueBox);
}

void ExtPanelView::tick (double)
{
    bool changed = false;
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const float v = getKnobValue ((int) i);
        // lastValue starts at -999, so the first tick counts a change for any knob whose value is
        // not -999.
        if (v != knobs[i].lastValue)
        {
            knobs[i].lastValue = v;
            changed = true;
        }
    }

    const float level = processor.inputLevel.load();
    // This compares the raw level, before the LED gain is applied.
    if (std::abs (level - lastLevel) > levelChangeForRepaint)
    {
        lastLevel = level;
        changed = true;
    }
    if (changed)
        repaint();
}
} // namespace qv
