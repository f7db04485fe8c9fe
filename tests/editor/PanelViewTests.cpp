// The patch panel's knobs, LEDs, timer and picture, driven with synthetic mouse events on a real
// processor.

#include "PanelViewTestSupport.h"
#include "Parameters.h"
#include "ValueBox.h"

namespace
{
// Counts the change gestures of one parameter and the deepest nesting they reached.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // A reference to the parameter. The listener is added in the constructor and removed in the
    // destructor, so a counter must not outlive its parameter.
    juce::AudioProcessorParameter& param;
    // depth rises on each begin and falls on each end. deepest keeps its peak, so 1 means that no
    // gesture ever opened inside another.
    int begins = 0, ends = 0, depth = 0, deepest = 0;

    explicit GestureCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~GestureCounter() override { param.removeListener (this); }

    // Value changes are ignored. Only gestures are counted.
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            ++begins;
            // The pre-increment comes before the max. For example, begin then begin gives depth 2
            // and deepest 2.
            deepest = std::max (deepest, ++depth);
        }
        else
        {
            ++ends;
            // An end without a begin drives depth below zero but leaves deepest as it was.
            --depth;
        }
    }
};

// Drags from a point straight up (negative: down) by the given distance in steps of at most 7 px.
void dragVertically (MouseDriver& mouse, juce::Point<float> from, float distance, juce::ModifierKeys mods)
{
    mouse.down (from, mods);
    // For example, 110 px gives ceil(15.71) = 16 steps of 6.875 px each. A distance of 0 gives no
    // steps, only the press and the release.
    const int steps = (int) std::ceil (std::abs (distance) / 7.0f);
    for (int i = 1; i <= steps; ++i)
        mouse.drag (from.translated (0.0f, -distance * (float) i / (float) steps), mods);
    // The release lands exactly at the full distance, the same point as the last drag.
    mouse.up (from.translated (0.0f, -distance), mods);
}

int knobIndex (const char* id) { return findKnob (id); }

juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    // The point is rounded to the nearest whole pixel.
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
}

// Pixels of an image region that differ between two images by more than a small amount.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // Red, green and blue differences are summed and alpha is ignored. For example,
            // differences of 10, 10 and 5 make 25, which counts.
            if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                    + std::abs (p.getBlue() - q.getBlue())
                > 24)
                ++count;
        }
    return count;
}
} // namespace

using PanelKnobs = PanelFixture;

TEST_F (PanelKnobs, VerticalDragsTurnContinuousKnobsByTravel)
{
    const auto shift = MouseDriver::left (juce::ModifierKeys::shiftModifier);
    const auto ctrl = MouseDriver::left (juce::ModifierKeys::ctrlModifier);
    struct Case
    {
        const char* knob;
        float start, travel;
        juce::ModifierKeys mods;
        float expected;
    };
    // Plain travel in these cases is 0.5 per 110 px unmodified and 0.1 per 110 px with Shift. So
    // volume at 0.2, dragged 550 px with Shift, ends at 0.7. Cases that overshoot stop at the
    // range's ends.
    const Case cases[] = {
        { "hpf_cutoff", 0.0f, 110.0f, MouseDriver::left(), 0.5f },
        { "hpf_cutoff", 0.0f, 220.0f, MouseDriver::left(), 1.0f },
        { "vco1_pw", 0.0f, 400.0f, MouseDriver::left(), 1.0f }, // clamped at the top
        { "vco1_pw", 0.5f, -110.0f, MouseDriver::left(), 0.0f },
        { "eg2_sustain", 1.0f, -300.0f, MouseDriver::left(), 0.0f },
        { "lpf_peak", 0.0f, 110.0f, shift, 0.1f },
        { "lpf_peak", 0.0f, 1100.0f, ctrl, 1.0f },
        { "volume", 0.2f, 550.0f, shift, 0.7f },
    };
    for (const auto& c : cases)
    {
        const int knob = knobIndex (c.knob);
        setKnob (knob, c.start);
        // A fresh counter for each case, made after setKnob, counts only the drag.
        GestureCounter gestures (*processor.parameters.getParameter (c.knob));
        dragVertically (*mouse, knobPoint (knob), c.travel, c.mods);
        EXPECT_NEAR (plainValue (knob), c.expected, 1.0e-3f) << c.knob << " by " << c.travel;
        // However many drag events there are, the whole drag is exactly one gesture.
        EXPECT_EQ (gestures.begins, 1) << c.knob;
        EXPECT_EQ (gestures.ends, 1) << c.knob;
    }
}

TEST_F (PanelKnobs, RotarySwitchesStepOncePerCollectedTravel)
{
    const int knob = knobIndex ("vco1_wave");
    const auto p = knobPoint (knob);
    setKnob (knob, 0.0f);

    mouse->down (p);
    // The press records the knob, the mouse point and an empty accumulator.
    EXPECT_EQ (view->dragKnob, knob);
    EXPECT_EQ (view->lastMouse, p);
    EXPECT_EQ (view->dragAccum, 0.0f);
    mouse->drag (p.translated (0.0f, -20.0f));
    EXPECT_EQ (plainValue (knob), 0.0f) << "20 px are not yet a step";
    // Upward travel in px collects in dragAccum.
    EXPECT_EQ (view->dragAccum, 20.0f);
    EXPECT_EQ (view->lastMouse, p.translated (0.0f, -20.0f));
    mouse->drag (p.translated (0.0f, -30.0f));
    EXPECT_EQ (plainValue (knob), 1.0f) << "28 px make a step";
    // After a step the accumulator starts again from 0, not from the leftover 2 px.
    EXPECT_EQ (view->dragAccum, 0.0f);
    mouse->drag (p.translated (0.0f, -130.0f));
    // Even 100 px in one event makes a single step.
    EXPECT_EQ (plainValue (knob), 2.0f) << "one step per event however far it moves";
    EXPECT_EQ (view->dragAccum, 0.0f) << "the rest of the event is dropped";
    // Each of these 30 px moves could make a step, but the switch stops at 3.
    for (int i = 1; i <= 10; ++i)
        mouse->drag (p.translated (0.0f, -130.0f - 30.0f * (float) i));
    EXPECT_EQ (plainValue (knob), 3.0f) << "never above the last position";
    // Downward moves step down the same way and stop at 0.
    for (int i = 1; i <= 10; ++i)
        mouse->drag (p.translated (0.0f, -430.0f + 30.0f * (float) i));
    EXPECT_EQ (plainValue (knob), 0.0f) << "never below the first";
    mouse->up (p);
    // The release ends the drag, and dragKnob goes back to -1.
    EXPECT_EQ (view->dragKnob, -1);
}

TEST_F (PanelKnobs, DoubleClickReturnsToTheDefaultInsideThePressGesture)
{
    const auto defaults = defaultKnobValues();
    for (const char* id : { "hpf_cutoff", "vco2_scale", "master_tune" })
    {
        const int knob = knobIndex (id);
        // Stepped knobs are set to position 3 and continuous ones to 0.93, so the double click has
        // to move them.
        setKnob (knob, knobInfos[knob].steps > 0 ? 3.0f : 0.93f);
        GestureCounter gestures (*processor.parameters.getParameter (id));
        mouse->doubleClick (knobPoint (knob));
        EXPECT_NEAR (plainValue (knob), defaults[(size_t) knob], 1.0e-6f) << id;
        // Press and release, press, double-click, release: two gestures, never one inside another.
        EXPECT_EQ (gestures.begins, 2) << id;
        EXPECT_EQ (gestures.ends, 2) << id;
        // The double click must reuse the gesture its press opened, not begin a second one inside
        // it.
        EXPECT_EQ (gestures.deepest, 1) << id;
    }

    // A double-click that no press has opened a gesture for opens its own.
    const int knob = knobIndex ("fm_mg");
    setKnob (knob, 0.9f);
    GestureCounter gestures (*processor.parameters.getParameter ("fm_mg"));
    // The handler is called straight, with no press before it, so the double click has to open and
    // close its own gesture.
    view->mouseDoubleClick (mouse->event (knobPoint (knob), MouseDriver::left(), 2));
    EXPECT_NEAR (plainValue (knob), defaults[(size_t) knob], 1.0e-6f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (PanelKnobs, WheelStepsWithoutGesture)
{
    struct Case
    {
        const char* knob;
        float start, delta;
        bool reversed, shift;
        float expected;
    };
    // For hpf_peak, one wheel unit moves 0.1, the reversed flag moves the other way, and Shift
    // moves 0.02. From 0.95 the value stops at 1.0. For vco2_wave, 0.04 is too small for a step,
    // ±0.2 moves one position, and below 0 it stays at 0.
    const Case cases[] = {
        { "hpf_peak", 0.5f, 1.0f, false, false, 0.6f },   { "hpf_peak", 0.5f, 1.0f, true, false, 0.4f },
        { "hpf_peak", 0.5f, 1.0f, false, true, 0.52f },   { "hpf_peak", 0.95f, 1.0f, false, false, 1.0f },
        { "vco2_wave", 1.0f, 0.04f, false, false, 1.0f }, { "vco2_wave", 1.0f, 0.2f, false, false, 2.0f },
        { "vco2_wave", 1.0f, -0.2f, false, false, 0.0f }, { "vco2_wave", 0.0f, -0.2f, false, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        const int knob = knobIndex (c.knob);
        setKnob (knob, c.start);
        GestureCounter gestures (*processor.parameters.getParameter (c.knob));
        mouse->wheel (knobPoint (knob), c.delta, c.reversed, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_NEAR (plainValue (knob), c.expected, 1.0e-5f) << c.knob << " delta " << c.delta;
        // A wheel step changes the value without opening any gesture.
        EXPECT_EQ (gestures.begins, 0);
    }
}

TEST_F (PanelKnobs, EventsAwayFromEveryKnobAndJackChangeNothing)
{
    // Corners and middle, each of which the test first asserts lies on no knob and no jack.
    const juce::Point<float> empty[] = { { 6.0f, 6.0f }, { 850.0f, 585.0f }, { 1680.0f, 10.0f }, { 560.0f, 300.0f } };
    processor.setCables ({ cable ("mg_tri_out", "total_in") });
    tick();
    // A copy of the list, compared afterwards with Cable's equality.
    const auto cablesBefore = processor.cables;
    std::vector<float> valuesBefore;
    for (int k = 0; k < numKnobs; ++k)
        valuesBefore.push_back (plainValue (k));
    // Setup repaints are cleared so that only the events below are judged.
    repaints.clear();

    for (const auto p : empty)
    {
        // The assertions guard the test's premise: if a layout change put a knob or jack here, the
        // test stops instead of passing wrongly.
        ASSERT_EQ (view->findKnobAt (p), -1);
        ASSERT_EQ (view->findJackAt (p), -1);
        mouse->move (p);
        mouse->down (p);
        mouse->drag (p.translated (0.0f, -80.0f));
        mouse->up (p.translated (0.0f, -80.0f));
        mouse->doubleClick (p);
        mouse->wheel (p, 1.0f);
        mouse->click (p, MouseDriver::left (juce::ModifierKeys::altModifier));
        mouse->click (p, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        mouse->exit (p);
    }

    EXPECT_EQ (processor.cables, cablesBefore);
    for (int k = 0; k < numKnobs; ++k)
        EXPECT_EQ (plainValue (k), valuesBefore[(size_t) k]) << knobInfos[k].id;
    // Not even hovering or leaving the view may ask for a repaint.
    EXPECT_TRUE (repaints.empty());
    EXPECT_FALSE (view->isCarryingCable());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no menu opened";
}

TEST_F (PanelKnobs, HoverFollowsKnobsBeforeJacks)
{
    const int knob = knobIndex ("esp_level");
    mouse->move (knobPoint (knob));
    // On a knob's cap, the knob is hovered and no jack is.
    EXPECT_EQ (view->hoveredKnob(), knob);
    EXPECT_EQ (view->hoveredJack(), -1);

    repaints.clear();
    mouse->move (knobPoint (knob).translated (1.0f, 0.0f));
    // The hovered knob stays the same, so nothing needs redrawing.
    EXPECT_TRUE (repaints.empty()) << "moving within the same knob repaints nothing";

    mouse->move (jackPoint ("esp_in"));
    EXPECT_EQ (view->hoveredKnob(), -1);
    EXPECT_EQ (view->hoveredJack(), findJack ("esp_in"));
    // The hover moves from the knob to the jack, and both need redrawing.
    EXPECT_FALSE (repaints.empty());

    // Leaving the view clears the jack hover.
    mouse->exit ({ -5.0f, -5.0f });
    EXPECT_EQ (view->hoveredJack(), -1);
}

//==============================================================================
using PanelTimer = PanelFixture;

TEST_F (PanelTimer, RepaintsNothingWhenNothingChanged)
{
    // The first tick is taken so that later ticks can be judged on their own.
    tick();
    EXPECT_FALSE (repaints.empty()) << "the first tick draws every knob";
    repaints.clear();
    tick();
    // A tick 4000 ms later still repaints nothing, so elapsed time alone causes no repaint.
    tick (4000.0);
    EXPECT_TRUE (repaints.empty());
}

TEST_F (PanelTimer, ChangedKnobsRedrawAfterAPresetLoad)
{
    // The first tick and its repaints are taken before the preset changes anything.
    tick();
    repaints.clear();

    std::vector<float> before;
    for (int k = 0; k < numKnobs; ++k)
        before.push_back (view->getKnobValue (k));
    processor.loadPreset (7);
    processor.setCables ({}); // the preset's cables would swing and repaint on their own
    repaints.clear();
    tick();

    int changed = 0;
    const auto area = repainted();
    for (int k = 0; k < numKnobs; ++k)
    {
        // A knob's pivot, rounded to whole pixels, is used to test whether its area was repainted.
        const auto pivot = UiAssets::get().panelToView (knobInfos[k].x, knobInfos[k].y).roundToInt();
        if (view->getKnobValue (k) != before[(size_t) k])
        {
            ++changed;
            // Changed knobs must fall inside the repainted area and unchanged ones outside it, so
            // the redraw is made per knob, not for the whole panel.
            EXPECT_TRUE (area.containsPoint (pivot)) << knobInfos[k].id;
        }
        else
        {
            EXPECT_FALSE (area.containsPoint (pivot)) << knobInfos[k].id << " did not change";
        }
    }
    // More than five knobs must change, or the preset would prove little.
    EXPECT_GT (changed, 5);
}

TEST_F (PanelTimer, ValueBoxOfTheTurnedKnobIsRepaintedAtItsOldAndNewSize)
{
    const int knob = knobIndex ("eg2_attack");
    const auto p = knobPoint (knob);
    const auto& assets = UiAssets::get();
    const auto pivot = assets.panelToView (knobInfos[knob].x, knobInfos[knob].y);
    const float radius = knobInfos[knob].radius * assets.pxPerUnit * 0.5f;
    const auto title = knobDisplayName (knob).toUpperCase();
    // The box's size follows its value text, so boxes for two values can differ.
    const auto boxFor = [&] (float value)
    { return valueBoxBounds (pivot.x, pivot.y, radius, title, knobValueText (knob, value), view->getWidth()); };

    setKnob (knob, 0.0f);
    // Hovering shows the knob's box, and the tick draws it before the checks start.
    mouse->move (p);
    tick();
    repaints.clear();

    // One wheel unit takes eg2_attack from 0 to 0.1. The tick must repaint both the old box and
    // the new one, so no part of the old box is left on screen.
    mouse->wheel (p, 1.0f);
    tick();
    EXPECT_TRUE (repaintedAll (boxFor (0.0f)));
    EXPECT_TRUE (repaintedAll (boxFor (0.1f)));

    // While a knob is dragged its box follows it, wherever the mouse goes.
    mouse->down (p);
    repaints.clear();
    // The drag ends 120 px up, far from the cap, while the knob stays the one being dragged.
    mouse->drag (p.translated (0.0f, -120.0f));
    const float dragged = plainValue (knob);
    tick();
    // The box of the value before the drag and the box of the dragged value are both repainted.
    EXPECT_TRUE (repaintedAll (boxFor (0.1f)));
    EXPECT_TRUE (repaintedAll (boxFor (dragged)));
    mouse->up (p.translated (0.0f, -120.0f));
}

TEST_F (PanelTimer, LedsRepaintWhenTheirLevelMovesMoreThanTheThreshold)
{
    tick();
    for (int led = 0; led < numPanelLeds; ++led)
    {
        const auto point = UiAssets::get().panelToView (ledInfos[led].x, ledInfos[led].y, ledHeight).roundToInt();
        repaints.clear();
        // egLed is a level, while the other LEDs are on or off.
        if (led == 1)
        {
            // 0.015 is below the threshold and must cause no repaint.
            processor.egLed = 0.015f;
            tick();
            EXPECT_TRUE (repaints.empty()) << "a change of 0.015 is ignored";
            processor.egLed = 0.6f;
        }
        else
        {
            (led == 0 ? processor.mgLed : led == 2 ? processor.espPeakLed : processor.espTrigLed) = true;
        }
        // The LED's point must be in the repainted area.
        tick();
        EXPECT_TRUE (repainted().containsPoint (point)) << ledInfos[led].id;
    }
}

TEST_F (PanelTimer, SwingingCablesSettleAndThenCostNothing)
{
    processor.setCables ({ cable ("mg_tri_out", "total_in"), cable ("eg1_out", "lpf_cut_in", "blue"),
                           cable ("kbd_cv_out", "esp_in", "green") });
    // Up to 2000 ticks, 32 s of clock, until a tick asks for no repaint.
    const int ticks = tickUntilQuiet (2000);
    // Settling must take more than 10 ticks, or the cables hardly swung at all.
    ASSERT_GT (ticks, 10) << "fresh cables swing for a while";
    for (const auto& r : view->cableRopes())
        EXPECT_LT (r.rope.energy, ropeSettledEnergy);
    // Once settled, the very next tick is already quiet.
    EXPECT_EQ (tickUntilQuiet (1), 1);

    // Settled ropes sag below the straight line between their ends.
    for (const auto& r : view->cableRopes())
    {
        const auto& p = r.rope.points;
        // The y of the straight chord from point 0 to the last point, at 10/21 of the way along.
        // Point 10 must hang more than 10 px below it.
        const float line = p[0].y + (p[Rope::numPoints - 1].y - p[0].y) * 10.0f / 21.0f;
        EXPECT_GT (p[10].y, line + 10.0f) << jackInfos[r.src].id;
    }
}

TEST_F (PanelTimer, ALongPauseAdvancesTheRopesNoFurtherThanAShortOne)
{
    processor.setCables ({ cable ("mg_sq_out", "freq_in") });
    // A second panel, made after setCables so it starts from the same list. It is ticked once, 33
    // ms on. The fixture's panel is ticked once, 5000 ms on.
    qv::PanelView other (processor);
    other.tick (juce::Time::getMillisecondCounterHiRes() + 33.0);
    tick (5000.0);
    const auto& a = view->cableRopes().at (0).rope;
    const auto& b = other.cableRopes().at (0).rope;
    // Both ropes must match to within 0.001 px.
    for (int i = 0; i < Rope::numPoints; ++i)
    {
        EXPECT_NEAR (a.points[i].x, b.points[i].x, 1.0e-3f);
        EXPECT_NEAR (a.points[i].y, b.points[i].y, 1.0e-3f);
    }
}

TEST_F (PanelTimer, CablesThatStayKeepTheirShapeWhenThePatchChanges)
{
    processor.setCables ({ cable ("mg_tri_out", "total_in") });
    // 20 ticks move the rope away from its rest shape.
    for (int i = 0; i < 20; ++i)
        tick();
    // A copy, because the next setCables rebuilds the view's rope list.
    const Rope kept = view->cableRopes().at (0).rope;

    // The kept cable moves from index 0 to index 1 and becomes white. The eg1_out cable is new.
    processor.setCables ({ cable ("eg1_out", "gain_in"), cable ("mg_tri_out", "total_in", "white") });
    const auto& ropes = view->cableRopes();
    ASSERT_EQ (ropes.size(), 2u);
    EXPECT_EQ (ropes[1].colour, "white");
    for (int i = 0; i < Rope::numPoints; ++i)
        EXPECT_EQ (ropes[1].rope.points[i], kept.points[i]);
    EXPECT_EQ (ropes[1].rope.energy, kept.energy);
    EXPECT_EQ (ropes[0].rope.energy, 1.0f) << "a new cable starts from its rest shape";
    // A new rope's current and previous points coincide, so it starts with no velocity.
    EXPECT_EQ (ropes[0].rope.points[0], ropes[0].rope.previous[0]);
}

//==============================================================================
using PanelPicture = PanelFixture;

TEST_F (PanelPicture, PlugsStandInPatchedJacksOnly)
{
    // The panel with no cables, to compare against.
    const auto bare = snapshotOf (*view);
    processor.setCables ({ cable ("mg_tri_out", "total_in", "yellow") });
    const auto patched = snapshotOf (*view);

    // A plug covers the jack hole; an empty jack shows the panel as it is.
    const auto around = [] (const char* id)
    { return juce::Rectangle<int> (0, 0, 30, 30).withCentre (jackPoint (id).roundToInt()); };
    // More than 300 of the 900 pixels change where a plug now stands.
    EXPECT_GT (differingPixels (bare, patched, around ("total_in")), 300);
    EXPECT_GT (differingPixels (bare, patched, around ("mg_tri_out")), 300);
    for (const char* id : { "freq_in", "ext_sig_in", "mg_sq_out", "sh_clock_in" })
        EXPECT_EQ (differingPixels (bare, patched, around (id)), 0) << id;

    // The plug takes the cable's colour.
    const auto plug = pixelAt (patched, jackPoint ("total_in"));
    // A yellow plug is much redder than it is blue.
    EXPECT_GT (plug.getRed(), plug.getBlue() + 60) << plug.toDisplayString (false);
}

TEST_F (PanelPicture, CablesOfUnknownColourAreStrokedInTheBlackPair)
{
    struct Case
    {
        const char* colour;
        juce::uint32 body;
    };
    // Red and blue have their own body colours. Purple, the empty name and black all give the same
    // 0xff1c1c1e.
    for (const auto& c : { Case { "red", 0xffb3231c }, Case { "blue", 0xff2452a8 }, Case { "purple", 0xff1c1c1e },
                           Case { "", 0xff1c1c1e }, Case { "black", 0xff1c1c1e } })
    {
        processor.setCables ({ cable ("eg1_out", "lpf_cut_in", c.colour) });
        const auto& rope = view->cableRopes().at (0).rope;
        // The midpoint between points 10 and 11 lies on the stroked path.
        const auto onPath = (rope.points[10] + rope.points[11]) * 0.5f;
        const auto pixel = pixelAt (snapshotOf (*view), onPath);
        const auto expected = juce::Colour (c.body);
        // Each channel may differ by up to 12 from the expected body colour.
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), 12) << c.colour;
        EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 12) << c.colour;
        EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 12) << c.colour;
    }
}

TEST_F (PanelPicture, HoveredJackShowsItsTitleAndDescription)
{
    const auto jack = findJack ("esp_fv_out");
    const auto p = jackPoint (jack);
    juce::String description;
    const auto title = describeJack (jack, description);
    // The box the panel lays out for this jack, using the 21.5 px jack radius, rounded to whole
    // pixels.
    const auto box = valueBoxBounds (p.x, p.y, 21.5f, title, description, view->getWidth()).toNearestInt();

    const auto before = snapshotOf (*view);
    mouse->move (p);
    const auto after = snapshotOf (*view);

    // The box is dark, with light text in it.
    int light = 0;
    // The 4 px inset skips the box's edge.
    for (int y = box.getY() + 4; y < box.getBottom() - 4; ++y)
        for (int x = box.getX() + 4; x < box.getRight() - 4; ++x)
            if (after.getPixelAt (x, y).getBrightness() > 0.6f)
                ++light;
    EXPECT_GT (light, 60) << "the title and description are drawn";
    // 3 px inside the box's left edge, at mid height, the box must be dark.
    EXPECT_LT (pixelAt (after, { (float) box.getX() + 3.0f, (float) box.getCentreY() }).getBrightness(), 0.15f);
    // At least a third of the box's pixels must change.
    EXPECT_GT (differingPixels (before, after, box), box.getWidth() * box.getHeight() / 3);

    // The hover ring goes round the jack.
    const auto ringPoint = p.translated (23.22f, 0.0f).roundToInt();
    EXPECT_GT (differingPixels (before, after, juce::Rectangle<int> (0, 0, 3, 3).withCentre (ringPoint)), 0);
}

TEST_F (PanelPicture, LitLedsGlow)
{
    const auto dark = snapshotOf (*view);
    processor.mgLed = true;
    // egLed takes a level, and 1.0 is full.
    processor.egLed = 1.0f;
    processor.espPeakLed = true;
    processor.espTrigLed = true;
    const auto lit = snapshotOf (*view);
    for (int led = 0; led < numPanelLeds; ++led)
    {
        const auto p = UiAssets::get().panelToView (ledInfos[led].x, ledInfos[led].y, ledHeight);
        const auto a = pixelAt (dark, p), b = pixelAt (lit, p);
        // Each lit LED must redden by more than 60 and end up well redder than it is blue.
        EXPECT_GT (b.getRed(), a.getRed() + 60) << ledInfos[led].id;
        EXPECT_GT (b.getRed(), b.getBlue() + 60) << ledInfos[led].id;
    }
}
