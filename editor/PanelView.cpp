/*
 * Draws the patch panel and handles its knobs and cables. The constructor lays out knobs and jacks
 * once from knobInfos and jackInfos, in view pixels at half the artwork's scale. Knob values are
 * read from and written to the processor's parameters. Cables come from processor.cables and are
 * drawn as swinging ropes. tick compares knob values, LED levels and moving ropes with what was
 * painted and repaints only those areas. Cable edits always copy processor.cables, change the copy
 * and hand it to setCables through commitCables; dropCarriedCable then looks for the new cable in
 * ropes.
 */
#include "PanelView.h"

#include <algorithm>
#include <cmath>

#include "Parameters.h"
#include "SynthTables.h"
#include "ValueBox.h"

namespace qv
{
namespace
{
// A plugged cable hangs with 18 % of slack plus a fixed length; a new cable on the mouse starts
// a little longer than the way from its jack to the mouse.
constexpr float pluggedSlackScale = 1.18f;
constexpr float pluggedSlackExtra = 34.0f;
constexpr float carriedSlackExtra = 60.0f;

// A knob crosses its range in 220 px of drag, or 1100 px with Shift or Ctrl; a switch needs 28 px
// per step; a wheel unit moves a knob a tenth of its range, a fiftieth with Shift.
const KnobFeel panelKnobFeel { 1.0f / 220.0f,
                               1.0f / 1100.0f,
                               juce::ModifierKeys (juce::ModifierKeys::shiftModifier
                                                   | juce::ModifierKeys::ctrlModifier),
                               28.0f,
                               0.1f,
                               0.02f,
                               juce::ModifierKeys (juce::ModifierKeys::shiftModifier) };

// Panel units, multiplied by pxPerUnit in findJackAt.
constexpr float jackHitUnits = 12.3625f;
constexpr float jackValueBoxRadius = 21.5f;
// An LED is repainted only when its level moves by more than this since it was last painted.
constexpr float ledChangeThreshold = 0.02f;
// LEDs at or below this level are not drawn at all.
constexpr float ledVisibleLevel = 0.01f;
constexpr float ledGlowFactor = 0.55f;
constexpr float ledGlowRadius = 16.0f;
constexpr float plugLiftPx = 12.0f; // how far a carried plug is drawn above the point under it

const juce::Colour dropTargetRingColour { 0x66ffd27a };
const juce::Colour hoverRingColour { 0xb0ffe3a0 };
// Filled instead of the background when the background image is not valid.
const juce::Colour panelFallbackColour { 0xff1d1d1f };

const CablePaint& cablePaintFor (const juce::String& colour)
{
    const int index = cableColourIndex (colour);
    return cablePaints[index >= 0 ? index : numCableColours - 1];
}

bool touches (const Cable& c, int jack) noexcept { return c.src == jack || c.dst == jack; }

void removeCablesAt (std::vector<Cable>& list, int jack)
{
    // Erase-remove drops every cable with either end at the jack, including several on the same
    // jack.
    list.erase (std::remove_if (list.begin(), list.end(), [jack] (const Cable& c) { return touches (c, jack); }),
                list.end());
}

// The normalised value clamped to [0, 1], anything that is not a number counting as 0.
float clampUnit (float v) noexcept { return v >= 0.0f ? std::min (v, 1.0f) : 0.0f; }
} // namespace

PanelView::PanelView (MorvaneProcessor& p) : processor (p), assets (UiAssets::get()), knobGesture (*this, panelKnobFeel)
{
    // The view is half the artwork's pixel size, because the artwork is made at twice the natural
    // size.
    setSize ((int) ((float) assets.width * 0.5f), (int) ((float) assets.height * 0.5f));

    // k turns panel units into view pixels for radii and heights.
    const float k = assets.pxPerUnit * 0.5f;
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& info = knobInfos[i];
        PanelKnob knob;
        knob.row = i;
        const auto position = assets.panelToView (info.x, info.y);
        knob.x = position.x;
        knob.y = position.y;
        knob.radius = info.radius * k;
        knob.big = info.big;
        knob.steps = info.steps;
        knob.angleMin = info.angleMin;
        knob.angleMax = info.angleMax;
        // getParameter gives nullptr for an id with no parameter, so every knob accessor checks
        // param first.
        knob.param = processor.parameters.getParameter (info.id);
        knobs.push_back (knob);
    }

    for (int i = 0; i < numJacks; ++i)
    {
        const auto& info = jackInfos[i];
        PanelJack jack;
        jack.jack = i;
        const auto position = assets.panelToView (info.x, info.y);
        jack.x = position.x;
        jack.y = position.y;
        jack.topX = jack.x;
        // The plug top stands plugTopZ units high, projected upward by sinTheta; cables hang from
        // here, not from the jack's centre.
        jack.topY = jack.y - assets.sinTheta * assets.plugTopZ * k;
        jack.isOutput = info.isOutput;
        jacks.push_back (jack);
    }

    rebuildCables();

    // The first tick measures its dt from construction.
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
}

PanelView::~PanelView() = default;

//==============================================================================
const Filmstrip& PanelView::stripOf (const PanelKnob& knob) const noexcept
{
    return knob.big ? assets.knobBig : assets.knobSmall;
}

float PanelView::getKnobValue (int knob) const
{
    // A knob index out of range, or one without a parameter, reads as 0.
    if (knob < 0 || knob >= (int) knobs.size() || knobs[(size_t) knob].param == nullptr)
        return 0.0f;
    const auto* param = knobs[(size_t) knob].param;
    const auto& range = param->getNormalisableRange();
    // The stored value is clamped to 0..1, mapped back to the parameter's own range and snapped to
    // a legal value.
    return range.snapToLegalValue (range.convertFrom0to1 (clampUnit (param->getValue())));
}

void PanelView::setKnobValue (int knob, float value)
{
    if (knob < 0 || knob >= (int) knobs.size() || knobs[(size_t) knob].param == nullptr)
        return;
    const auto& k = knobs[(size_t) knob];
    if (k.steps > 0)
    {
        // Stepped knobs take a position from 0 to steps - 1. With 4 steps, 3.6 rounds to 4 and is
        // held at 3. A NaN fails the >= test and becomes 0.
        const float step = std::round (value);
        value = step >= 0.0f ? std::min (step, (float) (k.steps - 1)) : 0.0f;
    }
    else
    {
        value = clampUnit (value);
    }
    const auto& range = k.param->getNormalisableRange();
    // The real value is snapped and converted back to 0..1 before it goes to the host.
    k.param->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
}

float PanelView::knobAngle (const PanelKnob& knob) const
{
    const float v = getKnobValue (knob.row);
    const float span = knob.angleMax - knob.angleMin;
    // For example, 5 steps at position 2 over -150..150 gives -150 + 300 * 2 / 4 = 0, pointing
    // straight up. A knob with 1 step falls through to the continuous formula.
    if (knob.steps > 1)
        return knob.angleMin + span * v / (float) (knob.steps - 1);
    return knob.angleMin + span * v;
}

juce::Rectangle<int> PanelView::knobArea (const PanelKnob& knob) const
{
    const auto& strip = stripOf (knob);
    // Half the filmstrip frame plus 8 px, placed from the anchor with a 4 px margin. A 120 px
    // frame anchored at 60 gives a 68 px square from x - 34 to x + 34.
    const int side = juce::roundToInt (std::max ((float) strip.size / 2.0f + 8.0f, 0.0f));
    return { juce::roundToInt (knob.x - strip.anchorX / 2.0f - 4.0f),
             juce::roundToInt (knob.y - strip.anchorY / 2.0f - 4.0f), side, side };
}

int PanelView::findKnobAt (juce::Point<float> p) const
{
    for (const auto& knob : knobs)
        if (p.getDistanceFrom ({ knob.x, knob.y - knobHitLift * knob.radius }) < panelKnobHitFactor * knob.radius)
            return knob.row;
    return -1;
}

int PanelView::findJackAt (juce::Point<float> p) const
{
    const float r = assets.pxPerUnit * jackHitUnits;
    for (const auto& jack : jacks)
        if (p.getDistanceFrom ({ jack.x, jack.y }) < r || p.getDistanceFrom ({ jack.topX, jack.topY }) < 0.8f * r)
            return jack.jack;
    return -1;
}

juce::Point<float> PanelView::plugTop (int jack) const noexcept
{
    // No bounds check here; the callers pass checked jacks.
    const auto& j = jacks[(size_t) jack];
    return { j.topX, j.topY };
}

bool PanelView::canDropOn (int jack) const noexcept { return canJoin (jack, drag.sourceJack); }

float PanelView::ledLevel (int led) const noexcept
{
    switch (led)
    {
        // The MG, peak and trigger LEDs are on or off; only the EG LED takes graded levels.
        case 0: return processor.mgLed.load() ? 1.0f : 0.0f;
        case 1: return clampUnit (processor.egLed.load());
        case 2: return processor.espPeakLed.load() ? 1.0f : 0.0f;
        case 3: return processor.espTrigLed.load() ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

juce::Point<float> PanelView::ledPosition (int led) const noexcept
{
    // Projected ledHeight units above the surface, so the glow sits on the raised LED.
    return assets.panelToView (ledInfos[led].x, ledInfos[led].y, ledHeight);
}

//==============================================================================
int PanelView::valueBoxKnob() const noexcept { return dragKnob >= 0 ? dragKnob : hoverKnob; }

juce::RangedAudioParameter* PanelView::knobParameter (int knob) const
{
    return knob >= 0 && knob < (int) knobs.size() ? knobs[(size_t) knob].param : nullptr;
}

int PanelView::knobSteps (int knob) const { return knobs[(size_t) knob].steps; }

float PanelView::knobTravel (int) const { return 1.0f; }

bool PanelView::flipsOnPress (int) const { return false; }

std::optional<float> PanelView::knobDefault (int knob) const
{
    if (knobParameter (knob) == nullptr)
        return std::nullopt;
    // The default is read by knob row from defaultKnobValues.
    return defaultKnobValues()[(size_t) knob];
}

juce::Rectangle<int> PanelView::knobBoxArea (const PanelKnob& knob, float value) const
{
    // Widened by a pixel so that the repaint also covers the box's anti-aliased edge.
    return valueBoxBounds (knob.x, knob.y, knob.radius, knobDisplayName (knob.row).toUpperCase(),
                           knobValueText (knob.row, value), getWidth())
        .expanded (1.0f)
        .getSmallestIntegerContainer();
}

juce::Rectangle<int> PanelView::jackFocusArea (int jack) const
{
    const auto& j = jacks[(size_t) jack];
    // The ring's vertical radius is squashed by cosTheta, as drawJackHighlight draws it; the
    // returned area covers both the ring and the jack's description box.
    const float ry = jackRingWidth * 0.5f * assets.cosTheta;
    const auto ring = juce::Rectangle<float> (j.x - jackRingWidth * 0.5f, j.y - ry, jackRingWidth, 2.0f * ry)
                          .expanded (jackRingStroke);
    juce::String description;
    const auto title = describeJack (jack, description);
    const auto box = valueBoxBounds (j.x, j.y, jackValueBoxRadius, title, description, getWidth()).expanded (1.0f);
    return ring.getUnion (box).getSmallestIntegerContainer();
}

juce::Point<float> PanelView::carriedPlugBase() const noexcept
{
    // The pointer holds the plug's top, so its base lies sinTheta * plugTopZ lower.
    return { drag.mouse.x, drag.mouse.y + assets.sinTheta * assets.plugTopZ };
}

juce::Rectangle<float> PanelView::liftedPlugShadow (juce::Point<float> base, float lift) const noexcept
{
    // The panel's light throws the shadow of the plug's middle, which stands the lift plus half
    // a plug above the surface, down and to the right of the point under it.
    const float liftUnits = plugLiftPx * lift / (assets.sinTheta * assets.pxPerUnit * 0.5f);
    const auto offset = shadowOffset (liftUnits + 0.5f * assets.plugTopZ);
    // The shadow is a fixed 18 by 10 ellipse, moved by the height-dependent offset.
    return juce::Rectangle<float> (18.0f, 10.0f).withCentre (base.translated (offset.x, offset.y));
}

juce::Rectangle<int> PanelView::carriedPlugArea() const
{
    // The same arithmetic as drawPlug with lift 1: the shadow under the base, the image raised.
    const auto base = carriedPlugBase();
    const auto shadow = liftedPlugShadow (base, 1.0f);
    // 0.56 is drawPlug's scale 0.5 + 0.06 * lift at lift 1.
    const float s = 0.56f;
    const float side = (float) (int) (assets.plugSize * s);
    const auto image = juce::Rectangle<float> ((float) (int) (base.x - assets.plugAnchorX * s),
                                               (float) (int) (base.y - plugLiftPx - assets.plugAnchorY * s), side,
                                               side);
    // The shadow and the image are joined and grown by 2 px, so this area covers both the old and
    // the new drawing of the carried plug.
    return shadow.getUnion (image).expanded (2.0f).getSmallestIntegerContainer();
}

void PanelView::repaintArea (juce::Rectangle<int> area)
{
    // A listener set on onRepaintRequest hears of each area before this view repaints it.
    if (onRepaintRequest)
        onRepaintRequest (area);
    repaint (area);
}

//==============================================================================
void PanelView::rebuildCables()
{
    std::vector<CableRope> rebuilt;
    rebuilt.reserve (processor.cables.size());

    for (const auto& cable : processor.cables)
    {
        // A cable naming no jack of the panel has no plug to hang from.
        if (! isJack (cable.src) || ! isJack (cable.dst))
            continue;

        CableRope drawn;
        drawn.src = cable.src;
        drawn.dst = cable.dst;
        drawn.colour = cable.color;

        // A cable already drawn with the same ends keeps its rope's shape and motion, so editing
        // one cable does not restart the others. Duplicate pairs all take the first match.
        const auto same = std::find_if (ropes.begin(), ropes.end(),
                                        [&cable] (const CableRope& r)
                                        { return r.src == cable.src && r.dst == cable.dst; });
        if (same != ropes.end())
            drawn.rope = same->rope;
        else
            drawn.rope.setRestShape (plugTop (cable.src), plugTop (cable.dst), pluggedSlackScale, pluggedSlackExtra);

        rebuilt.push_back (std::move (drawn));
    }

    ropes = std::move (rebuilt);
    repaintAll();
}

void PanelView::commitCables (std::vector<Cable> list) { processor.setCables (std::move (list)); }

//==============================================================================
void PanelView::tick (double nowMs)
{
    float dt = (float) ((nowMs - lastTickMs) * 0.001);
    // dt is kept between 1 ms and 33 ms. A 200 ms stall therefore advances the ropes by only 33
    // ms, and a negative or NaN gap counts as 1 ms.
    dt = dt >= 0.001f ? std::min (dt, 0.033f) : 0.001f;
    lastTickMs = nowMs;

    juce::RectangleList<int> dirty;

    const int boxKnob = valueBoxKnob();
    for (auto& knob : knobs)
    {
        const float value = getKnobValue (knob.row);
        // Exact comparison, so any change of the snapped value repaints the knob.
        if (value == knob.lastValue)
            continue;
        // The box above the knob changes its text and may change its width.
        if (knob.row == boxKnob)
        {
            // Both the box with the old text and the box with the new text are repainted, because
            // the width follows the text.
            dirty.add (knobBoxArea (knob, knob.lastValue));
            dirty.add (knobBoxArea (knob, value));
        }
        knob.lastValue = value;
        dirty.add (knobArea (knob));
    }

    for (int i = 0; i < numPanelLeds; ++i)
    {
        const float level = ledLevel (i);
        // For example, a level going from 0.50 to 0.51 changes by less than 0.02 and is not
        // repainted.
        if (std::abs (level - lastLed[i]) <= ledChangeThreshold)
            continue;
        lastLed[i] = level;
        const auto p = ledPosition (i);
        // A 36 px square round the LED covers its 16 px glow radius on each side.
        dirty.add ({ (int) p.x - 18, (int) p.y - 18, 36, 36 });
    }

    // Each tick advances a rope by dt in two half steps.
    const float half = dt * 0.5f;
    for (auto& cable : ropes)
    {
        // Settled ropes are skipped, but while a cable is carried every rope keeps stepping.
        if (cable.rope.energy < ropeSettledEnergy && ! drag.active)
            continue;
        // Both the area before the step and the area after it are repainted, so the old position
        // is erased.
        dirty.add (ropeRepaintArea (cable.rope));
        cable.rope.step (plugTop (cable.src), plugTop (cable.dst), half);
        cable.rope.step (plugTop (cable.src), plugTop (cable.dst), half);
        dirty.add (ropeRepaintArea (cable.rope));
    }

    if (drag.active && isJack (drag.sourceJack))
    {
        dirty.add (ropeRepaintArea (drag.rope));
        // The carried rope hangs between the source plug top and the mouse.
        drag.rope.step (plugTop (drag.sourceJack), drag.mouse, half);
        drag.rope.step (plugTop (drag.sourceJack), drag.mouse, half);
        dirty.add (ropeRepaintArea (drag.rope));

        const auto plugArea = carriedPlugArea();
        // The plug's previous area is repainted too, so it is erased where it was.
        dirty.add (lastCarriedPlugArea);
        dirty.add (plugArea);
        lastCarriedPlugArea = plugArea;
    }

    // Overlapping areas are merged and then clipped to the view before repainting.
    dirty.consolidate();
    for (auto area : dirty)
    {
        area = area.getIntersection (getLocalBounds());
        if (! area.isEmpty())
            repaintArea (area);
    }
}

//==============================================================================
void PanelView::paint (juce::Graphics& g)
{
    // Layers from the bottom up: background, LEDs, knobs, jack rings, cable shadows, standing
    // plugs, cable bodies, the carried plug, and finally the value box.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    paintBackground (g);
    paintLeds (g);
    paintKnobs (g);
    paintJackRings (g);

    // The cables' shadows lie under the plugs, their bodies over the plugs they hang from.
    traceCables (g.getClipBounds());
    const auto carriedPath = drag.active ? drag.rope.toPath() : juce::Path();
    paintCables (g, carriedPath, true);
    paintStandingPlugs (g);
    paintCables (g, carriedPath, false);
    if (drag.active)
        drawPlug (g, carriedPlugBase(), drag.colour, 1.0f);

    drawValueBoxOfSubject (g);
}

void PanelView::paintBackground (juce::Graphics& g)
{
    if (! assets.background.isValid())
    {
        g.fillAll (panelFallbackColour);
        return;
    }
    if (paintsOneToOne (g))
    {
        // When painting at one physical pixel per view pixel, the background is rescaled once and
        // cached, then blitted unscaled.
        if (! naturalBackground.isValid())
            naturalBackground = assets.background.rescaled (getWidth(), getHeight(),
                                                            juce::Graphics::highResamplingQuality);
        g.drawImageAt (naturalBackground, 0, 0);
    }
    else
    {
        // At any other scale, the full-resolution image is stretched to the view.
        g.drawImage (assets.background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
}

void PanelView::paintLeds (juce::Graphics& g) const
{
    for (int i = 0; i < numPanelLeds; ++i)
    {
        const float level = ledLevel (i);
        if (level <= ledVisibleLevel)
            continue;
        drawLitLed (g, assets.ledOn, ledPosition (i), level, ledGlowFactor, ledGlowRadius);
    }
}

void PanelView::paintKnobs (juce::Graphics& g) const
{
    for (const auto& knob : knobs)
    {
        const auto& strip = stripOf (knob);
        if (strip.image.isValid())
            drawKnob (g, strip, knob.x, knob.y, knobAngle (knob));
    }
}

void PanelView::paintJackRings (juce::Graphics& g) const
{
    // While a cable is carried, every jack it can be dropped on gets a ring.
    if (drag.active)
        for (const auto& jack : jacks)
            if (canDropOn (jack.jack))
                drawJackHighlight (g, jack, dropTargetRingColour);

    if (isJack (hoverJack))
        drawJackHighlight (g, jacks[(size_t) hoverJack], hoverRingColour);
}

void PanelView::traceCables (juce::Rectangle<int> clip)
{
    // Each cable's path once per paint; a cable wholly outside the area being painted is skipped.
    cablePaths.clear();
    for (const auto& cable : ropes)
    {
        auto path = cable.rope.toPath();
        const bool visible = ropeRepaintArea (cable.rope).intersects (clip);
        // A cable off-screen gets an empty path rather than none, keeping cablePaths aligned with
        // ropes.
        cablePaths.push_back (visible ? std::move (path) : juce::Path());
    }
}

void PanelView::paintCables (juce::Graphics& g, const juce::Path& carriedPath, bool shadows) const
{
    for (size_t i = 0; i < ropes.size(); ++i)
        if (! cablePaths[i].isEmpty())
            drawCable (g, cablePaths[i], ropes[i].colour, shadows);
    if (drag.active)
        drawCable (g, carriedPath, drag.colour, shadows);
}

void PanelView::paintStandingPlugs (juce::Graphics& g)
{
    for (const auto& cable : ropes)
    {
        // Each cable's plugs stand at both of its jacks; while carrying, only the source end
        // stands.
        drawPlug (g, { jacks[(size_t) cable.src].x, jacks[(size_t) cable.src].y }, cable.colour, 0.0f);
        drawPlug (g, { jacks[(size_t) cable.dst].x, jacks[(size_t) cable.dst].y }, cable.colour, 0.0f);
    }
    if (drag.active && isJack (drag.sourceJack))
        drawPlug (g, { jacks[(size_t) drag.sourceJack].x, jacks[(size_t) drag.sourceJack].y }, drag.colour, 0.0f);
}

void PanelView::drawValueBoxOfSubject (juce::Graphics& g)
{
    const int knob = valueBoxKnob();
    if (knob >= 0)
    {
        const auto& k = knobs[(size_t) knob];
        drawValueBox (g, k.x, k.y, k.radius, knobDisplayName (k.row).toUpperCase(),
                      knobValueText (k.row, getKnobValue (k.row)), getWidth());
    }
    else if (isJack (hoverJack))
    {
        juce::String description;
        const auto title = describeJack (hoverJack, description);
        const auto& j = jacks[(size_t) hoverJack];
        drawValueBox (g, j.x, j.y, jackValueBoxRadius, title, description, getWidth());
    }
}

void PanelView::drawJackHighlight (juce::Graphics& g, const PanelJack& jack, juce::Colour colour) const
{
    const float ry = jackRingWidth * 0.5f * assets.cosTheta;
    g.setColour (colour);
    g.drawEllipse (jack.x - jackRingWidth * 0.5f, jack.y - ry, jackRingWidth, 2.0f * ry, jackRingStroke);
}

void PanelView::drawCable (juce::Graphics& g, const juce::Path& path, const juce::String& colour, bool shadow) const
{
    const auto stroke = [] (float width)
    { return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };

    if (shadow)
    {
        // Two shadow strokes are drawn, a wide faint one under a narrower darker one, both moved
        // by the plug-top shadow offset.
        const auto light = shadowOffset (plugTopHeight); // cables hang about as high as the plug tops
        const auto offset = juce::AffineTransform::translation (light.x, light.y);
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.strokePath (path, stroke (16.0f), offset);
        g.setColour (juce::Colours::black.withAlpha (0.22f));
        g.strokePath (path, stroke (9.0f), offset);
        return;
    }

    const auto& paint = cablePaintFor (colour);
    g.setColour (juce::Colour (paint.dark));
    // The 8.4 px edge under the 6.6 px body leaves a 0.9 px dark rim on each side. The thin
    // highlight is moved up and to the left, and is brighter on the white cable.
    g.strokePath (path, stroke (8.4f));
    g.setColour (juce::Colour (paint.body));
    g.strokePath (path, stroke (6.6f));
    g.setColour (juce::Colours::white.withAlpha (colour == "white" ? 0.55f : 0.32f));
    g.strokePath (path, stroke (1.9f), juce::AffineTransform::translation (-1.3f, -1.8f));
}

bool PanelView::paintsOneToOne (juce::Graphics& g) const
{
    // Within 1e-4 of a scale factor of 1 counts as one to one.
    return std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-4f;
}

const juce::Image& PanelView::naturalSizePlug (const juce::String& colour, const juce::Image& image)
{
    // Cached per colour name and rescaled once to half the plug image's size.
    auto& scaled = naturalPlugs[colour];
    if (! scaled.isValid())
    {
        const int side = (int) (assets.plugSize * 0.5f);
        scaled = image.rescaled (side, side, juce::Graphics::highResamplingQuality);
    }
    return scaled;
}

void PanelView::drawPlug (juce::Graphics& g, juce::Point<float> base, const juce::String& colour, float lift)
{
    const auto found = assets.plugImages.find (colour);
    // An unknown colour name, or an invalid image, draws no plug.
    if (found == assets.plugImages.end() || ! found->second.isValid())
        return;
    const auto& image = found->second;

    g.setOpacity (1.0f);
    if (lift > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillEllipse (liftedPlugShadow (base, lift));
        base.y -= plugLiftPx * lift;
        g.setOpacity (1.0f); // the shadow's colour would otherwise make the image translucent
    }

    // The scale is 0.5 at rest and 0.56 when lifted, so a carried plug looks nearer. A 100 px plug
    // image gives 50 or 56 px.
    const float s = 0.5f + 0.06f * lift;
    const int side = (int) (assets.plugSize * s);
    const int left = (int) (base.x - assets.plugAnchorX * s), top = (int) (base.y - assets.plugAnchorY * s);
    // The cached natural-size image serves only standing plugs painted one to one.
    if (lift <= 0.0f && side > 0 && paintsOneToOne (g))
        g.drawImageAt (naturalSizePlug (colour, image), left, top);
    else
        g.drawImage (image, left, top, side, side, 0, 0, image.getWidth(), image.getHeight());
}

//==============================================================================
void PanelView::mouseMove (const juce::MouseEvent& e)
{
    const int knob = findKnobAt (e.position);
    // Knobs win over jacks: a jack is only looked for where no knob is hit.
    const int jack = knob < 0 ? findJackAt (e.position) : -1;
    // Nothing is repainted while the hover target stays the same.
    if (knob == hoverKnob && jack == hoverJack)
        return;

    hoverKnob = knob;
    hoverJack = jack;
    setMouseCursor (knob >= 0   ? juce::MouseCursor::UpDownResizeCursor
                    : jack >= 0 ? juce::MouseCursor::PointingHandCursor
                                : juce::MouseCursor::NormalCursor);
    repaintAll();
}

void PanelView::mouseExit (const juce::MouseEvent&)
{
    if (hoverKnob < 0 && hoverJack < 0)
        return;
    hoverKnob = -1;
    hoverJack = -1;
    repaintAll();
}

void PanelView::mouseDown (const juce::MouseEvent& e)
{
    const int knob = findKnobAt (e.position);
    // A right-click, even on a knob, goes to the jack handling, which opens the jack menu if a
    // jack is hit.
    if (knob >= 0 && ! e.mods.isRightButtonDown())
    {
        knobGesture.press (knob, e);
        repaintAll();
        return;
    }
    jackMouseDown (e);
}

void PanelView::mouseDrag (const juce::MouseEvent& e)
{
    // dragKnob >= 0 while a knob drag is under way, so a knob drag never moves a cable.
    if (dragKnob >= 0)
    {
        knobGesture.drag (e);
        return;
    }

    if (drag.active)
        carryTo (e.position);
}

void PanelView::mouseUp (const juce::MouseEvent& e)
{
    // When knobGesture handles the release, no cable drop is tried.
    if (knobGesture.release (e))
    {
        repaintAll();
        return;
    }

    if (drag.active)
        dropCarriedCable (e.position);
}

void PanelView::mouseDoubleClick (const juce::MouseEvent& e) { knobGesture.doubleClickAt (e); }

void PanelView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    knobGesture.wheelAt (e, wheel);
}

//==============================================================================
void PanelView::jackMouseDown (const juce::MouseEvent& e)
{
    const int j = findJackAt (e.position);
    if (j < 0)
        return;

    // Right button opens the menu and Alt unplugs everything at the jack. Otherwise the top cable
    // there is pulled out, or a new one starts when the jack is free.
    if (e.mods.isRightButtonDown())
        showJackMenu (j);
    else if (e.mods.isAltDown())
        unplugAll (j);
    else if (const int found = lastCableAt (j); found >= 0)
        pullOutCable ((size_t) found, j, e.position);
    else
        startNewCable (j, e.position);
}

void PanelView::unplugAll (int jack)
{
    auto list = processor.cables;
    removeCablesAt (list, jack);
    commitCables (std::move (list));
}

int PanelView::lastCableAt (int jack) const
{
    // The cable plugged in last is on top, so it is the one the hand takes.
    const auto& list = processor.cables;
    // Searches from the end of the list. It skips cables with an end outside the panel, because
    // they have no rope to carry.
    for (int i = (int) list.size(); --i >= 0;)
    {
        const auto& c = list[(size_t) i];
        if (touches (c, jack) && isJack (c.src) && isJack (c.dst))
            return i;
    }
    return -1;
}

void PanelView::startNewCable (int jack, juce::Point<float> at)
{
    drag.active = true;
    drag.mouse = at;
    drag.sourceJack = jack;
    // New cables cycle through the first numNewCableColours names; the counter carries on from one
    // cable to the next.
    drag.colour = cableColourName (colourCounter % numNewCableColours);
    ++colourCounter;
    // The carried rope starts without proportional slack, at the straight distance plus 60 px.
    drag.rope.setRestShape (plugTop (jack), at, 1.0f, carriedSlackExtra);
    lastCarriedPlugArea = carriedPlugArea();
    repaintAll();
}

void PanelView::pullOutCable (size_t index, int jack, juce::Point<float> at)
{
    auto list = processor.cables;
    // Copied before the erase below removes it from the list.
    const auto pulled = list[index];
    const bool pickedAtSource = pulled.src == jack;

    drag.active = true;
    drag.mouse = at;
    // The end that was not grabbed stays plugged and becomes the source of the drag.
    drag.sourceJack = pickedAtSource ? pulled.dst : pulled.src;
    drag.colour = pulled.color;

    // The carried cable keeps the shape it hung in, its point 0 at the end that stays plugged.
    const auto drawn = std::find_if (ropes.rbegin(), ropes.rend(),
                                     [&pulled] (const CableRope& r)
                                     { return r.src == pulled.src && r.dst == pulled.dst; });
    if (drawn != ropes.rend())
    {
        drag.rope = drawn->rope;
        if (pickedAtSource)
            drag.rope.reverse();
    }
    else
    {
        drag.rope.setRestShape (plugTop (drag.sourceJack), at, 1.0f, carriedSlackExtra);
    }
    lastCarriedPlugArea = carriedPlugArea();

    // The cable leaves the processor's list at once, so dropping it anywhere but a valid jack
    // leaves it out.
    list.erase (list.begin() + (std::ptrdiff_t) index);
    commitCables (std::move (list));
    repaintAll();
}

void PanelView::carryTo (juce::Point<float> p)
{
    drag.mouse = p;
    const int j = findJackAt (p);
    // Repaints only when the drop target changes, and only the two jacks' focus areas.
    const int target = canDropOn (j) ? j : -1;
    if (target == hoverJack)
        return;

    // The ring and the box of the jack left behind and of the new target.
    if (isJack (hoverJack))
        repaintArea (jackFocusArea (hoverJack));
    hoverJack = target;
    if (isJack (hoverJack))
        repaintArea (jackFocusArea (hoverJack));
}

void PanelView::dropCarriedCable (juce::Point<float> p)
{
    const int t = findJackAt (p);
    auto list = processor.cables;

    // An invalid drop simply ends the drag; the carried cable is discarded.
    if (! canDropOn (t))
    {
        drag.active = false;
        hoverJack = -1;
        repaintAll();
        return;
    }

    const bool sourceIsOutput = jacks[(size_t) drag.sourceJack].isOutput;
    Cable added;
    // The output end always becomes src. Dragging from input 5 to output 2 gives src 2 and dst 5,
    // and the rope is reversed below so that its point 0 lies at src.
    added.src = sourceIsOutput ? drag.sourceJack : t;
    added.dst = sourceIsOutput ? t : drag.sourceJack;
    added.color = drag.colour;
    list = withCablePlugged (std::move (list), added);

    // The cable goes on swinging from the shape it had in the hand.
    Rope prepared = drag.rope;
    // For plug tops 200 px apart, the rest length is 200 * 1.18 + 34 = 270 px.
    prepared.restLength = plugTop (added.src).getDistanceFrom (plugTop (added.dst)) * pluggedSlackScale
                          + pluggedSlackExtra;
    if (! sourceIsOutput)
        prepared.reverse();
    // Full energy keeps tick stepping the dropped rope until its energy falls below
    // ropeSettledEnergy.
    prepared.energy = 1.0f;

    drag.active = false;
    hoverJack = -1;

    commitCables (std::move (list));

    // Overwrites the rope of every drawn cable with the same ends as the new one.
    for (auto& cable : ropes)
        if (cable.src == added.src && cable.dst == added.dst)
            cable.rope = prepared;

    repaintAll();
}

//==============================================================================
juce::PopupMenu PanelView::buildJackMenu (int jack) const
{
    juce::PopupMenu menu;
    if (! isJack (jack))
        return menu;

    // Colour and Unplug are enabled only when some cable touches the jack.
    const bool hasCables = std::any_of (processor.cables.begin(), processor.cables.end(),
                                        [jack] (const Cable& c) { return touches (c, jack); });

    juce::PopupMenu colours;
    for (int i = 0; i < numCableColours; ++i)
    {
        const juce::String name (cableColourName (i));
        // Ids run from jackMenuFirstColourId in cableColourName order, and each name is shown with
        // a capital first letter.
        colours.addItem (jackMenuFirstColourId + i, name.substring (0, 1).toUpperCase() + name.substring (1));
    }

    // The heading is the jack's id, with underscores as spaces, in capitals.
    menu.addSectionHeader (juce::String (jackInfos[jack].id).replaceCharacter ('_', ' ').toUpperCase());
    menu.addSubMenu ("Cable color", colours, hasCables);
    menu.addItem (jackMenuUnplugId, "Unplug", hasCables);
    return menu;
}

void PanelView::applyJackMenuChoice (int jack, int itemId)
{
    if (itemId == jackMenuUnplugId)
    {
        unplugAll (jack);
    }
    else if (itemId >= jackMenuFirstColourId && itemId < jackMenuFirstColourId + numCableColours)
    {
        auto list = processor.cables;
        // Recolours every cable touching the jack, at either end.
        for (auto& c : list)
            if (touches (c, jack))
                c.color = cableColourName (itemId - jackMenuFirstColourId);
        commitCables (std::move (list));
    }
}

void PanelView::showJackMenu (int jack)
{
    // The menu may outlive the view (the editor can close while it is open).
    buildJackMenu (jack).showMenuAsync (juce::PopupMenu::Options(),
                                        [view = juce::Component::SafePointer<PanelView> (this), jack] (int itemId)
                                        {
        // The SafePointer is null once the view is deleted, so a late choice changes nothing.
        if (view != nullptr)
            view->applyJackMenuChoice (jack, itemId);
    });
}
} // namespace qv
