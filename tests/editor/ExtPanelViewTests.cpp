// The extensions panel on a real processor, driven by synthetic mouse events in view pixels:
// toggles, stepped and continuous knobs, double-click, wheel, hit circles, the value box, the
// input LED and the repaints of its timer.

#include <algorithm>
#include <cmath>
#include <vector>

#include "EditorLookAndFeel.h"
#include "EditorTestSupport.h"
#include "ExtPanelView.h"
#include "Parameters.h"
#include "ProcessorTestSupport.h"
#include "SynthTables.h"
#include "ValueBox.h"

namespace
{
// Counts the change gestures the processor reports and how deeply they nest.
struct GestureLog : juce::AudioProcessorListener
{
    // begins and ends count the gesture callbacks, depth is how many gestures are open right now,
    // deepest is the most that were ever open at once, and valueChanges counts parameter value
    // notifications of any kind.
    int begins = 0, ends = 0, depth = 0, deepest = 0, valueChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++valueChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
    {
        ++begins;
        // depth is raised before it is compared, so a single open gesture leaves deepest at 1 and
        // a begin arriving inside an open one leaves it at 2.
        deepest = juce::jmax (deepest, ++depth);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override
    {
        ++ends;
        // depth is lowered without a floor; the tests read only deepest, begins and ends.
        --depth;
    }
    // Called before each case, so every count covers that case's own events only.
    void reset() { begins = ends = depth = deepest = valueChanges = 0; }
};

// findRow gives a negative row for an unknown id; that is recorded as a non-fatal failure and row
// 0 is returned, so callers that index extKnobInfos stay in range and the test runs on.
int knobNumber (const char* id)
{
    const int row = findRow (extKnobInfos, numExtKnobs, id);
    if (row < 0)
        ADD_FAILURE() << "no knob " << id;
    return std::max (row, 0);
}

// The setting's row, which settingValueText needs to format a value the way the value box shows
// it.
const SettingInfo& settingRow (const char* id) { return settingInfos()[(size_t) findSetting (id)]; }

// The knob's pivot in view pixels, from the layout table and the panel projection.
juce::Point<float> pivotOf (const char* id)
{
    // The layout table's panel coordinates go through the shared asset projection, so these points
    // match what the view itself hit-tests and draws.
    const auto& info = extKnobInfos[knobNumber (id)];
    return UiAssets::get().panelToView (info.x, info.y);
}

// The cap stands 0.35 radius above the pivot; that is the centre of the hit circle.
juce::Point<float> capOf (const char* id) { return pivotOf (id) - juce::Point<float> (0.0f, 0.35f * 25.7f); }

// Pixels are compared exactly, colour for colour; the area must lie inside both images.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Each differing pixel counts once, so the result ranges from 0 to the area's pixel count.
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

// Uses a's bounds for the whole comparison, so both snapshots are expected to be the same size.
int differingPixels (const juce::Image& a, const juce::Image& b) { return differingPixels (a, b, a.getBounds()); }

// Each test gets a fresh processor, a panel view built on it, a mouse driver aimed at that view
// and a gesture log listening to the processor.
class ExtPanelViewTest : public ::testing::Test
{
protected:
    // The listener is added in the constructor body, after every member exists, and removed in the
    // destructor before gestures is destroyed.
    ExtPanelViewTest() { processor.addListener (&gestures); }
    ~ExtPanelViewTest() override { processor.removeListener (&gestures); }

    // Reads the setting in the same plain units setPlain writes, so expectations such as -24 or
    // 0.95 are written in the knob's own range.
    float value (const char* id) const { return processor.getSetting (id); }

    // Presses a knob's cap, drags by the given upward travels (one event each) and releases.
    void dragKnob (const char* id, const std::vector<float>& upwardSteps, juce::ModifierKeys extra = {})
    {
        // The press lands on the cap, the centre of the hit circle, so the knob under it is always
        // the one the test names.
        auto p = capOf (id);
        mouse.down (p, MouseDriver::left (extra));
        for (float dy : upwardSteps)
        {
            // Upward travel lowers y; each step is its own drag event, which matters for stepped
            // knobs that take at most one step per event.
            p.y -= dy;
            mouse.drag (p, MouseDriver::left (extra));
        }
        // The release happens where the last drag ended, carrying the same buttons and modifiers.
        mouse.up (p, MouseDriver::left (extra));
    }

    // The view as it would look with a value box drawn over its plain look.
    juce::Image withBox (const juce::Image& plain, const char* id, const juce::String& title) const
    {
        // The plain image is copied so callers can reuse it for several comparisons.
        auto expected = plain.createCopy();
        juce::Graphics g (expected);
        const auto p = pivotOf (id);
        // value (id) is read now, so the box text is the setting's current value; call this after
        // the value under test is set.
        drawValueBox (g, p.x, p.y, 25.7f, title, settingValueText (settingRow (id), value (id)), view.getWidth(),
                      extPanelValueBox);
        return expected;
    }

    // Declared first, so it is constructed before the view and destroyed after it.
    qv::EditorTypefaceScope typeface;
    // Must come before view, which is built on it.
    MorvaneProcessor processor;
    // The view under test; it receives the events directly and is never placed on the desktop.
    qv::ExtPanelView view { processor };
    MouseDriver mouse { view };
    GestureLog gestures;
};

// Matches the panel area the editor gives it, 1692 by 593.
TEST_F (ExtPanelViewTest, TakesHalfThePanelImageAsItsSize)
{
    EXPECT_EQ (view.getWidth(), 1692);
    EXPECT_EQ (view.getHeight(), 593);
}

TEST_F (ExtPanelViewTest, TwoPositionKnobsFlipOnThePressAndIgnoreTheDrag)
{
    // Every two-position knob is tried from both of its positions.
    for (const char* id : { "voc_on", "retrigger", "dly_on", "rev_on", "filter_rev", "mg_sync", "quality" })
        for (float start : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (juce::String (id) + " from " + juce::String (start));
            setPlain (processor, id, start);
            gestures.reset();
            auto p = capOf (id);
            mouse.down (p);
            // The flip happens on the press itself, before any drag or release.
            EXPECT_EQ (value (id), 1.0f - start);
            EXPECT_EQ (view.dragKnob, knobNumber (id));
            // toggleDrag marks the drag as belonging to a two-position knob, which is why the
            // drags below change nothing.
            EXPECT_TRUE (view.toggleDrag);
            for (float dy : { 40.0f, 80.0f, -200.0f })
                mouse.drag (p.translated (0.0f, dy));
            EXPECT_EQ (value (id), 1.0f - start);
            // lastMouseY stays at the press point because these drags are not tracked at all.
            EXPECT_EQ (view.lastMouseY, p.y) << "the drag is ignored";
            // The press opens one gesture; it stays open through the drags and closes only on
            // release.
            EXPECT_EQ (gestures.begins, 1);
            EXPECT_EQ (gestures.ends, 0);
            mouse.up (p.translated (0.0f, -200.0f));
            EXPECT_EQ (view.dragKnob, -1);
            EXPECT_EQ (gestures.ends, 1);
            EXPECT_EQ (value (id), 1.0f - start);
        }
}

TEST_F (ExtPanelViewTest, DraggingMovesKnobsByTheirOwnRules)
{
    struct Case
    {
        const char* id;
        float start;
        std::vector<float> upward; // one drag event each, view pixels, upward positive
        bool shift;
        float expected;
    };
    // Worked traces: voc_bands from 1 with {60, 23} takes one step on the 60 and throws the rest
    // away, so the 23 that follows starts from nothing and falls short; {20, -20, 20} collects 20,
    // 0, 20 and never steps; voices from 0 with seven pushes of 100 stops at 5, the top;
    // bend_range shows Shift does not slow stepped knobs; detune from 12 by 22 px gains 22 x 50 /
    // 220 = 5; output from -20 by -100 px would reach about -33.6, clamped to -24.
    const Case cases[] = {
        // Stepped knobs: 24 px a step, at most one step an event, then collection restarts.
        { "voc_bands", 1, { 23 }, false, 1 },
        { "voc_bands", 1, { 24 }, false, 2 },
        { "voc_bands", 1, { 12, 12 }, false, 2 },
        { "voc_bands", 1, { 60 }, false, 2 },
        { "voc_bands", 1, { 60, 23 }, false, 2 },
        { "voc_bands", 2, { -24 }, false, 1 },
        { "voc_bands", 2, { 20, -20, 20 }, false, 2 },
        { "dly_time", 9, { 24, 24, 24, 24, 24 }, false, 11 },
        { "dly_time", 1, { -30, -30, -30 }, false, 0 },
        { "voices", 0, { -24 }, false, 0 },
        { "voices", 0, { 100, 100, 100, 100, 100, 100, 100 }, false, 5 },
        { "bend_range", 0, { 30, 30, 30 }, true, 3 },
        // Continuous knobs: range x travel / 220, or / 1100 with Shift, clamped to the range.
        { "voc_shift", 0, { 10 }, false, 10.0f * 2.0f / 220.0f },
        { "voc_shift", 0, { 10 }, true, 10.0f * 2.0f / 1100.0f },
        { "voc_shift", 0, { -10, -5 }, false, -15.0f * 2.0f / 220.0f },
        { "voc_shift", 0.95f, { 10 }, false, 1 },
        { "voc_shift", 0, { 400 }, false, 1 },
        { "output", 0, { 10 }, false, 10.0f * 30.0f / 220.0f },
        { "output", -20, { -100 }, false, -24 },
        { "detune", 12, { 22 }, false, 17 },
        { "dly_fb", 0.5f, { 220 }, false, 0.95f },
        { "voc_mix", 0.5f, { 11, 11 }, true, 0.52f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String (c.start) + (c.shift ? " with Shift" : ""));
        setPlain (processor, c.id, c.start);
        gestures.reset();
        // A case without Shift sends modifier flags of 0, so only the left button is down.
        dragKnob (c.id, c.upward, juce::ModifierKeys (c.shift ? juce::ModifierKeys::shiftModifier : 0));
        EXPECT_NEAR (value (c.id), c.expected, 1.0e-4f);
        // One gesture per drag, whatever the number of steps or events inside it.
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
}

TEST_F (ExtPanelViewTest, ADragKeepsItsKnobItsLastMouseAndItsCollectedTravel)
{
    setPlain (processor, "voc_bands", 1.0f);
    auto p = capOf ("voc_bands");
    // A stepped knob's press starts a tracked drag with nothing collected yet.
    mouse.down (p);
    EXPECT_EQ (view.dragKnob, knobNumber ("voc_bands"));
    EXPECT_FALSE (view.toggleDrag);
    EXPECT_EQ (view.lastMouseY, p.y);
    EXPECT_EQ (view.dragAccum, 0.0f);

    // 24 px a step: 15 up and 5 down collect 10, 14 more make a step and empty the collection.
    const struct
    {
        float up, accum, value;
    } moves[] = { { 15, 15, 1 }, { -5, 10, 1 }, { 14, 0, 2 }, { 30, 0, 3 }, { -9, -9, 3 } };
    for (const auto& m : moves)
    {
        p.y -= m.up;
        mouse.drag (p);
        EXPECT_EQ (view.lastMouseY, p.y);
        EXPECT_EQ (view.dragAccum, m.accum) << "after " << m.up;
        EXPECT_EQ (value ("voc_bands"), m.value) << "after " << m.up;
    }

    // Moving over another knob keeps the drag on its own.
    mouse.drag (capOf ("voc_gain"));
    EXPECT_EQ (view.dragKnob, knobNumber ("voc_bands"));
    mouse.up (capOf ("voc_gain"));
    // Releasing anywhere ends the drag.
    EXPECT_EQ (view.dragKnob, -1);
}

TEST_F (ExtPanelViewTest, DoubleClickReturnsToTheDefaultWithoutNestingGestures)
{
    struct Case
    {
        const char* id;
        float start;
        float expected;
    };
    // The toggle cases end where they started: the presses flip twice and the double-click itself
    // does not set them, since a fixed default could not give both 0 and 1.
    const Case cases[] = {
        { "dly_time", 2, 6 },
        { "voices", 3, 0 },
        { "priority", 0, 1 },
        { "voc_bands", 0, 2 },
        { "voc_gain", 20, 6 },
        { "detune", 40, 12 },
        { "output", -9, 0 },
        { "voc_mix", 0.2f, 1 },
        // Its two presses flip a two-position knob there and back.
        { "voc_on", 0, 0 },
        { "voc_on", 1, 1 },
        { "quality", 1, 1 },
        { "mg_sync", 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String (c.start));
        setPlain (processor, c.id, c.start);
        gestures.reset();
        mouse.doubleClick (capOf (c.id));
        EXPECT_NEAR (value (c.id), c.expected, 1.0e-5f);
        // One gesture for each of the two presses, none of the double click's own inside them.
        EXPECT_EQ (gestures.begins, 2);
        EXPECT_EQ (gestures.ends, 2);
        EXPECT_EQ (gestures.deepest, 1);
    }
}

TEST_F (ExtPanelViewTest, ADoubleClickWithoutAnOpenPressMakesOneGestureOfItsOwn)
{
    setPlain (processor, "voc_gain", 20.0f);
    gestures.reset();
    // mouseDoubleClick is called with no press before it, so no gesture is open and the view has
    // to open and close one itself.
    view.mouseDoubleClick (mouse.event (capOf ("voc_gain"), MouseDriver::left(), 2));
    EXPECT_EQ (value ("voc_gain"), 6.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (ExtPanelViewTest, WheelStepsAndTurnsWithoutAGesture)
{
    struct Case
    {
        const char* id;
        float start, delta;
        bool reversed;
        float expected;
    };
    // Stepped knobs take a single step once the delta is large enough, since 0.05 does nothing,
    // 0.06 steps and 0.9 still steps only once; reversed flips the direction. On a two-position
    // knob a positive delta from 1 stays at 1, so wheel up sets rather than flips. Continuous
    // knobs move by the knob's range times delta times 0.08 and clamp, as output 5.5 plus 1 gives
    // 6.
    const Case cases[] = {
        { "voc_bands", 1, 0.05f, false, 1 },
        { "voc_bands", 1, 0.06f, false, 2 },
        { "voc_bands", 1, 0.06f, true, 0 },
        { "voc_bands", 1, -0.06f, false, 0 },
        { "voc_bands", 1, -0.05f, false, 1 },
        { "voc_bands", 1, 0.9f, false, 2 },
        { "dly_time", 11, 0.5f, false, 11 },
        { "voices", 0, -0.5f, false, 0 },
        { "voc_on", 0, 0.06f, false, 1 },
        { "voc_on", 1, 0.06f, false, 1 },
        { "voc_gain", 0, 0.1f, false, 36.0f * 0.1f * 0.08f },
        { "voc_gain", 0, 0.1f, true, -36.0f * 0.1f * 0.08f },
        { "voc_gain", 0, 0.01f, false, 36.0f * 0.01f * 0.08f },
        { "output", 5.5f, 1.0f, false, 6 },
        { "spread", 0.1f, -3.0f, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " by " + juce::String (c.delta) + (c.reversed ? " reversed" : ""));
        setPlain (processor, c.id, c.start);
        gestures.reset();
        mouse.wheel (capOf (c.id), c.delta, c.reversed);
        EXPECT_NEAR (value (c.id), c.expected, 1.0e-4f);
        // Wheel changes go to the setting without any gesture around them.
        EXPECT_EQ (gestures.begins, 0);
    }
}

TEST_F (ExtPanelViewTest, KnobsAnswerInsideTheirHitCircleOnly)
{
    // The hit circle has radius 1.1 x 25.7 = 28.27 px about the cap.
    struct Case
    {
        float dx, dy;
        bool hits;
    };
    // 28 px straight out is inside 28.27 and 29 is outside; diagonally 19, 19 lies about 26.9 px
    // away and hits, while 21, 21 lies about 29.7 px away and misses.
    const Case cases[] = {
        { 0, 28, true },   { 0, 29, false }, { 0, -28, true },   { 0, -29, false }, { 28, 0, true },
        { -29, 0, false }, { 19, 19, true }, { -21, 21, false }, { 0, 0, true },
    };
    for (const char* id : { "voc_on", "rev_on", "quality" })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + " offset " + juce::String (c.dx) + ", " + juce::String (c.dy));
            setPlain (processor, id, 0.0f);
            gestures.reset();
            mouse.click (capOf (id).translated (c.dx, c.dy));
            // A hit flips the knob from 0 to 1 and opens one gesture; a miss does neither.
            EXPECT_EQ (value (id), c.hits ? 1.0f : 0.0f);
            EXPECT_EQ (gestures.begins, c.hits ? 1 : 0);
        }

    // A press beside every knob turns nothing when dragged.
    setPlain (processor, "voc_gain", 0.0f);
    gestures.reset();
    // 40 px below the cap is outside the 28.27 px circle, so the press selects no knob.
    auto p = capOf ("voc_gain").translated (0.0f, 40.0f);
    mouse.down (p);
    EXPECT_EQ (view.dragKnob, -1);
    mouse.drag (p.translated (0.0f, -100.0f));
    mouse.up (p.translated (0.0f, -100.0f));
    EXPECT_EQ (value ("voc_gain"), 0.0f);
    // valueChanges of 0 shows the drag reached no parameter at all, not merely this one.
    EXPECT_EQ (gestures.valueChanges, 0);
}

TEST_F (ExtPanelViewTest, DrawsEveryKnobAtItsValueInsideItsFrame)
{
    // Every setting goes to its minimum and then to its maximum, so every knob's drawing changes
    // between the two snapshots.
    for (const auto& row : settingInfos())
        setPlain (processor, row.id, row.min);
    const auto low = snapshotOf (view);
    for (const auto& row : settingInfos())
        setPlain (processor, row.id, row.max);
    const auto high = snapshotOf (view);

    // A knob's sprite is 84 px square with the pivot 42 px from its left and 60 px from its top.
    juce::RectangleList<int> frames;
    for (const auto& info : extKnobInfos)
    {
        SCOPED_TRACE (info.id);
        const auto p = pivotOf (info.id);
        // The frame's corner is truncated to whole pixels; the frame is 84 px square around the
        // sprite.
        const juce::Rectangle<int> frame ((int) (p.x - 42.0f), (int) (p.y - 60.0f), 84, 84);
        frames.add (frame);
        // More than 100 changed pixels shows the knob is drawn at its value.
        EXPECT_GT (differingPixels (low, high, frame), 100);
    }
    int outside = 0;
    // Any pixel outside every knob frame must be identical in both snapshots, so no knob draws
    // beyond its frame.
    for (int y = 0; y < low.getHeight(); ++y)
        for (int x = 0; x < low.getWidth(); ++x)
            if (! frames.containsPoint ({ x, y }))
                outside += low.getPixelAt (x, y) != high.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (outside, 0);
}

TEST_F (ExtPanelViewTest, HoverShowsTheSettingNameAndValueInTheBox)
{
    setPlain (processor, "voc_gain", 7.5f);
    const auto plain = snapshotOf (view);

    mouse.move (capOf ("voc_gain"));
    // Over a knob the cursor becomes the up-down resize cursor.
    EXPECT_TRUE (view.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);
    const auto hovered = snapshotOf (view);
    // Pixel for pixel, the hovered view equals the plain view with the box drawn by drawValueBox,
    // title and value included.
    EXPECT_EQ (differingPixels (hovered, withBox (plain, "voc_gain", "VOCODER INPUT")), 0);

    // The box is really there, dark with light text.
    const auto p = pivotOf ("voc_gain");
    const auto box = valueBoxBounds (p.x, p.y, 25.7f, "VOCODER INPUT", settingValueText (settingRow ("voc_gain"), 7.5f),
                                     view.getWidth(), extPanelValueBox)
                         .getSmallestIntegerContainer();
    // The box's bottom lies more than 51 px above the pivot, clear of the knob.
    EXPECT_LT (box.getBottom(), (int) p.y - 51); // above the knob cap
    int dark = 0, light = 0;
    // The 2 px inset skips the box's edge, so dark pixels must fill over half the inner area and
    // more than 40 light pixels stand for the text.
    for (int y = box.getY() + 2; y < box.getBottom() - 2; ++y)
        for (int x = box.getX() + 2; x < box.getRight() - 2; ++x)
        {
            const float b = hovered.getPixelAt (x, y).getBrightness();
            dark += b < 0.12f ? 1 : 0;
            light += b > 0.6f ? 1 : 0;
        }
    EXPECT_GT (dark, box.getWidth() * box.getHeight() / 2);
    EXPECT_GT (light, 40);

    // Moving off every knob takes the box away, and so does leaving the view.
    mouse.move (capOf ("voc_gain").translated (0.0f, 60.0f));
    EXPECT_TRUE (view.getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_EQ (differingPixels (snapshotOf (view), plain), 0);
    mouse.move (capOf ("voc_gain"));
    mouse.exit (capOf ("voc_gain"));
    EXPECT_EQ (differingPixels (snapshotOf (view), plain), 0);
}

TEST_F (ExtPanelViewTest, TheBoxStaysOnTheKnobBeingTurned)
{
    // One 30 px drag steps dly_time from 3 to 4, so this snapshot taken at 4 is the look the drag
    // ends in.
    setPlain (processor, "dly_time", 4.0f);
    const auto plain = snapshotOf (view); // the look the drag below ends in, without a box
    setPlain (processor, "dly_time", 3.0f);

    // The hover is set on dly_fb by a move event before the press on dly_time.
    mouse.move (capOf ("dly_fb"));
    auto p = capOf ("dly_time");
    mouse.down (p);
    mouse.drag (p.translated (0.0f, -30.0f));
    ASSERT_EQ (value ("dly_time"), 4.0f);
    EXPECT_EQ (differingPixels (snapshotOf (view), withBox (plain, "dly_time", "DELAY TIME")), 0)
        << "the box shows the dragged knob with its new value";
    mouse.up (p.translated (0.0f, -30.0f));
    // The release does not move the hover, so the box returns to dly_fb, the knob hovered by the
    // last move, not the knob under the release point.
    EXPECT_EQ (differingPixels (snapshotOf (view), withBox (plain, "dly_fb", "DELAY FEEDBACK")), 0)
        << "after the release the hovered knob has the box again";
}

TEST_F (ExtPanelViewTest, InputLedLightsWithTheInputLevel)
{
    const auto led = UiAssets::get().panelToView (extInputLedU, extInputLedV, ledHeight);
    // A 7 by 7 area of 49 pixels around the LED, which is why the sums below divide by 49 to give
    // means.
    const auto area = juce::Rectangle<int> (juce::roundToInt (led.x) - 3, juce::roundToInt (led.y) - 2, 7, 7);
    struct Look
    {
        float red = 0.0f, green = 0.0f, highlight = 0.0f; // mean red and green, brightest green
        // Looks compare exactly, so a level counts as dark only if its image matches the off image
        // pixel for pixel.
        bool operator== (const Look& o) const { return red == o.red && green == o.green && highlight == o.highlight; }
    };
    auto lookAt = [&] (float level)
    {
        processor.inputLevel = level;
        const auto image = snapshotOf (view);
        Look look;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                look.red += c.getFloatRed() / 49.0f;
                look.green += c.getFloatGreen() / 49.0f;
                look.highlight = juce::jmax (look.highlight, c.getFloatGreen());
            }
        return look;
    };
    const auto off = lookAt (0.0f);
    EXPECT_TRUE (lookAt (0.005f) == off) << "level 0.02 is still dark";
    // A negative level and a NaN both draw exactly as off.
    EXPECT_TRUE (lookAt (-1.0f) == off);
    EXPECT_TRUE (lookAt (std::nanf ("")) == off);
    const auto dim = lookAt (0.06f);
    const auto full = lookAt (0.25f);
    EXPECT_GT (dim.red, off.red + 0.05f);
    EXPECT_GT (full.red, dim.red + 0.1f);
    EXPECT_GT (full.red, full.green + 0.3f) << "lit red";
    EXPECT_GT (full.highlight, 0.6f) << "the lit lens over the glow";
    EXPECT_LT (off.highlight, 0.3f);
    // Levels past 0.25 saturate: 3.0 looks exactly like 0.25.
    EXPECT_TRUE (lookAt (3.0f) == full) << "fully lit from 0.25 on";
}

TEST_F (ExtPanelViewTest, RepaintsWhenSomethingItShowsChanged)
{
    // The view owns the recorder once it is set, so the test never deletes it.
    auto* recorder = new RepaintRecorder();
    view.setCachedComponentImage (recorder); // the view owns it from here
    view.setVisible (true);
    auto repaintsAfter = [&] (auto&& action)
    {
        recorder->requests = 0;
        action();
        return recorder->requests;
    };
    // Every tick is given time 0.0, so these ticks test what changed, not how much time passed.
    auto tick = [&] { view.tick (0.0); };

    // The first tick always repaints, since nothing has been drawn yet to compare with.
    EXPECT_GT (repaintsAfter (tick), 0) << "the first tick draws what it found";
    EXPECT_EQ (repaintsAfter (tick), 0);

    // Worked threshold: 0.008 from the 0 last drawn does not repaint, 0.011 does; 0.02 is only
    // 0.009 from that 0.011 and is skipped; 0.0215 is 0.0105 away and repaints.
    processor.inputLevel = 0.008f;
    EXPECT_EQ (repaintsAfter (tick), 0);
    processor.inputLevel = 0.011f;
    EXPECT_GT (repaintsAfter (tick), 0);
    processor.inputLevel = 0.02f; // 0.009 from what was last drawn
    EXPECT_EQ (repaintsAfter (tick), 0);
    processor.inputLevel = 0.0215f;
    EXPECT_GT (repaintsAfter (tick), 0);

    // A setting change repaints once; the next tick finds nothing new.
    setPlain (processor, "rev_mix", 0.9f);
    EXPECT_GT (repaintsAfter (tick), 0);
    EXPECT_EQ (repaintsAfter (tick), 0);

    // Finds the preset by name, the last match winning; the check that follows makes sure it
    // really changes a setting the panel shows.
    int robotVoice = -1;
    for (size_t i = 0; i < processor.presets.size(); ++i)
        if (processor.presets[i].name == "Classic Robot Voice")
            robotVoice = (int) i;
    ASSERT_GE (robotVoice, 0);
    const float vocoderBefore = value ("voc_on");
    processor.loadPreset (robotVoice);
    ASSERT_NE (value ("voc_on"), vocoderBefore);
    EXPECT_GT (repaintsAfter (tick), 0) << "a preset load shows on the panel";
    EXPECT_EQ (repaintsAfter (tick), 0);

    // Nothing but the tick looks: a change waits for it.
    setPlain (processor, "spread", 0.1f);
    // Pumping the message loop alone repaints nothing, because the view only looks for changes
    // when it ticks.
    EXPECT_EQ (repaintsAfter ([] { pumpMessages (100); }), 0);
    EXPECT_GT (repaintsAfter (tick), 0);

    // Hover changes repaint; moving within the same knob does not.
    EXPECT_GT (repaintsAfter ([&] { mouse.move (capOf ("voices")); }), 0);
    // A move that stays on the same knob keeps the same hover and asks for no repaint.
    EXPECT_EQ (repaintsAfter ([&] { mouse.move (capOf ("voices").translated (3.0f, 3.0f)); }), 0);
    EXPECT_GT (repaintsAfter ([&] { mouse.exit (capOf ("voices")); }), 0);
    // A second exit with no hover left has nothing to take away, so it does not repaint.
    EXPECT_EQ (repaintsAfter ([&] { mouse.exit (capOf ("voices")); }), 0);
    EXPECT_GT (repaintsAfter ([&] { mouse.click (capOf ("voices")); }), 0) << "a release repaints";
}
} // namespace
