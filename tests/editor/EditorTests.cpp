// The editor window's content: the five views in one column at the natural size, scaled as a
// whole, the tabs and the octave buttons wired between the views, and the processor callbacks.

#include "ChildButtons.h"
#include "EditorTestSupport.h"
#include "MorvaneEditor.h"
#include "ProcessorTestSupport.h"
#include "WindowFit.h"

#include <limits>

namespace
{
struct EditorFixture : ::testing::Test
{
    MorvaneProcessor processor;
    std::unique_ptr<MorvaneEditor> editor { std::make_unique<MorvaneEditor> (processor) };
};

} // namespace

TEST_F (EditorFixture, OpensAtItsSizeWithTheViewsInOneColumn)
{
    EXPECT_EQ (editor->naturalWidth, 1692);
    EXPECT_EQ (editor->naturalHeight, 963);
    EXPECT_EQ (editor->getWidth(), 1319);
    EXPECT_EQ (editor->getHeight(), 751);

    EXPECT_EQ (editor->topBar.getBounds(), juce::Rectangle<int> (0, 0, 1692, 46));
    EXPECT_EQ (editor->panelView.getBounds(), juce::Rectangle<int> (0, 46, 1692, 593));
    EXPECT_EQ (editor->extPanelView.getBounds(), juce::Rectangle<int> (0, 46, 1692, 593));
    EXPECT_EQ (editor->keyboardView.getBounds(), juce::Rectangle<int> (0, 639, 1692, 294));
    EXPECT_EQ (editor->lowerBar.getBounds(), juce::Rectangle<int> (0, 933, 1692, 30));
    EXPECT_TRUE (editor->panelView.isVisible());
    EXPECT_FALSE (editor->extPanelView.isVisible());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 846);
    EXPECT_EQ (constrainer->getMinimumHeight(), 481);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2368);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1348);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1692.0 / 963.0);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (EditorFixture, ScalesItsContentByTheWidthAlone)
{
    const struct
    {
        int width, height;
        float scale;
    } cases[] = {
        { 846, 481, 0.5f },
        { 1319, 751, 1319.0f / 1692.0f },
        { 1692, 963, 1.0f },
        { 2368, 1348, 2368.0f / 1692.0f },
    };
    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        const auto t = editor->content.getTransform();
        EXPECT_FLOAT_EQ (t.mat00, c.scale) << c.width;
        EXPECT_FLOAT_EQ (t.mat11, c.scale) << c.width;
        EXPECT_FLOAT_EQ (t.mat02, 0.0f);
        EXPECT_FLOAT_EQ (t.mat12, 0.0f);
        // A point of the natural layout lands where the scale puts it in the window.
        const auto p = editor->getLocalPoint (&editor->keyboardView, juce::Point<int> (100, 100));
        EXPECT_NEAR (p.x, 100 * c.scale, 1.0) << c.width;
        EXPECT_NEAR (p.y, (639 + 100) * c.scale, 1.0) << c.width;
    }
}

TEST_F (EditorFixture, InAnAreaOfOtherProportionsItShowsTheInterfaceFittedAndCentred)
{
    // The window's content lays the editor out over its whole area, whatever size the window
    // manager gave the window; a resize the editor asks for itself keeps the proportions.
    juce::Component window;
    window.addAndMakeVisible (*editor);
    const struct
    {
        int width, height;
        float scale, x, y;
    } cases[] = {
        { 1912, 1046, 1046.0f / 963.0f, 37.0f, 0.0f },     // maximized on a full HD screen
        { 1319, 751, 1319.0f / 1692.0f, 0.0f, 0.0f },      // the opening size: as before
        { 4000, 3000, 2368.0f / 1692.0f, 816.0f, 826.0f }, // beyond the largest size
        { 846, 1400, 0.5f, 0.0f, 459.0f },                 // tall and narrow: the width decides
        { 700, 300, 300.0f / 963.0f, 86.0f, 0.0f },        // below the smallest size: it still fits
    };
    for (const auto& c : cases)
    {
        window.setSize (c.width, c.height);
        editor->setBoundsConstrained (window.getLocalBounds());
        EXPECT_EQ (editor->getBounds(), window.getLocalBounds()) << c.width << "x" << c.height;
        const auto t = editor->content.getTransform();
        EXPECT_FLOAT_EQ (t.mat00, c.scale) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ (t.mat11, c.scale) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ (t.mat02, c.x) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ (t.mat12, c.y) << c.width << "x" << c.height;
        // The whole interface lies inside the editor.
        const auto shown = editor->getLocalArea (&editor->content, editor->content.getLocalBounds());
        EXPECT_TRUE (editor->getLocalBounds().expanded (1).contains (shown)) << shown.toString();
    }

    window.setSize (1319, 751);
    editor->setBoundsConstrained (window.getLocalBounds());
    editor->setBoundsConstrained ({ 0, 0, 1500, 751 });
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1692.0 / 963.0, 0.003)
        << editor->getBounds().toString();
    window.removeChildComponent (editor.get());
}

TEST_F (EditorFixture, TabsShowOnePanelAtATime)
{
    auto* synth = buttonWithText (editor->topBar, "SYNTH");
    auto* extensions = buttonWithText (editor->topBar, "EXTENSIONS");
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (extensions, nullptr);

    extensions->triggerClick();
    pumpMessages (50);
    EXPECT_FALSE (editor->panelView.isVisible());
    EXPECT_TRUE (editor->extPanelView.isVisible());

    synth->triggerClick();
    pumpMessages (50);
    EXPECT_TRUE (editor->panelView.isVisible());
    EXPECT_FALSE (editor->extPanelView.isVisible());

    // A tab number other than 0 and 1 hides both panels.
    editor->topBar.setTab (2);
    EXPECT_FALSE (editor->panelView.isVisible());
    EXPECT_FALSE (editor->extPanelView.isVisible());
}

TEST_F (EditorFixture, OctaveButtonsMoveTheKeyboardWithinTwoOctaves)
{
    auto* minus = buttonWithText (editor->lowerBar, "-");
    auto* plus = buttonWithText (editor->lowerBar, "+");
    ASSERT_NE (minus, nullptr);
    ASSERT_NE (plus, nullptr);

    const struct
    {
        juce::TextButton* button;
        int presses;
        int octave;
    } steps[] = {
        { plus, 1, 1 }, { plus, 3, 2 }, { minus, 1, 1 }, { minus, 5, -2 }, { plus, 2, 0 },
    };
    for (const auto& s : steps)
    {
        for (int i = 0; i < s.presses; ++i)
            s.button->triggerClick();
        pumpMessages (30);
        EXPECT_EQ (editor->keyboardView.octave, s.octave);
        EXPECT_EQ (editor->lowerBar.octaveShown, s.octave);
    }
}

TEST_F (EditorFixture, AnOctaveChangeReleasesTheHeldKey)
{
    MouseDriver mouse (editor->keyboardView);
    // Key 12 (a white key) in its lower half, in keyboard view pixels.
    mouse.down ({ 677.0f, 200.0f });
    ASSERT_TRUE (processor.keyboardState.isNoteOn (1, 48));
    editor->lowerBar.onOctaveChange (1);
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 48));
    mouse.up ({ 677.0f, 200.0f });
    EXPECT_FALSE (processor.keyboardState.isNoteOnForChannels (0xffff, 60));
}

TEST_F (EditorFixture, ProcessorChangesReachTheViewsAndStopWithTheEditor)
{
    processor.loadPreset (1);
    auto* presetButton = buttonWithText (editor->topBar, "FACTORY   " + processor.currentPresetName);
    EXPECT_NE (presetButton, nullptr) << "the preset button shows the loaded preset";

    ASSERT_TRUE (processor.onCablesChanged);
    ASSERT_TRUE (processor.onPresetChanged);
    editor.reset();
    EXPECT_FALSE (processor.onCablesChanged);
    EXPECT_FALSE (processor.onPresetChanged);
    // Nothing is called any more.
    processor.setCables ({ { findJack ("mg_tri_out"), findJack ("total_in"), "red" } });
    processor.loadPreset (2);
}

TEST_F (EditorFixture, ABuiltEditorCanBeBuiltAgain)
{
    // "Reset to default state" deletes the editor and builds a new one on the same assets.
    editor.reset();
    editor = std::make_unique<MorvaneEditor> (processor);
    EXPECT_EQ (editor->getWidth(), 1319);
    const auto image = snapshotOf (editor->content, 0.5f);
    EXPECT_EQ (image.getWidth(), 846);
}

namespace
{
// The beats of one second of a screen's vertical blanks, on the editor's clock, with something
// each view shows changed before every beat, so that every tick repaints: the beats on which a
// view asks for a repaint are its ticks.
struct TickCount
{
    int panel = 0, extensions = 0, keyboard = 0, lowerBar = 0;
};

TickCount ticksInOneSecond (MorvaneEditor& editor, MorvaneProcessor& processor, double hz, double startMs)
{
    juce::Component* views[] = { &editor.panelView, &editor.extPanelView, &editor.keyboardView, &editor.lowerBar };
    RepaintRecorder* recorders[4];
    for (int v = 0; v < 4; ++v)
        views[v]->setCachedComponentImage (recorders[v] = new RepaintRecorder()); // the view owns it

    int ticks[4] = {};
    const int beats = (int) hz;
    for (int k = 0; k < beats; ++k)
    {
        const float step = (float) (k + 1);
        setPlain (processor, "vco1_pw", 0.004f * step); // a panel knob
        setPlain (processor, "rev_mix", 0.004f * step); // an extensions knob
        processor.wheel = 0.004f * step;
        processor.cpuLoad = 0.001f * step; // the bar shows a tenth of a per cent
        for (auto* r : recorders)
            r->requests = 0;
        editor.viewClock.beat (startMs + 1000.0 * k / hz);
        for (int v = 0; v < 4; ++v)
            ticks[v] += recorders[v]->requests > 0 ? 1 : 0;
    }
    for (auto* view : views)
        view->setCachedComponentImage (nullptr);
    return { ticks[0], ticks[1], ticks[2], ticks[3] };
}
} // namespace

TEST_F (EditorFixture, EachViewTicksAtItsOwnPeriodOnTheScreensBlanks)
{
    // Panel 16 ms, extensions 33, keyboard 25, lower bar 66, on average whatever the screen's
    // rate; the panel cannot tick more often than the blanks come. 100 Hz is what a display
    // that names no rate gets.
    const struct
    {
        double hz;
        TickCount expected;
    } cases[] = {
        { 60.0, { 60, 30, 40, 15 } },
        { 100.0, { 62, 31, 40, 16 } },
        { 144.0, { 63, 31, 40, 16 } },
    };
    double start = 10000.0;
    for (const auto& c : cases)
    {
        for (const int tab : { 0, 1 })
        {
            editor->topBar.setTab (tab);
            const auto n = ticksInOneSecond (*editor, processor, c.hz, start);
            start += 2000.0;
            // The panel that is not shown rests.
            EXPECT_EQ (n.panel, tab == 0 ? c.expected.panel : 0) << c.hz << " Hz, tab " << tab;
            EXPECT_EQ (n.extensions, tab == 1 ? c.expected.extensions : 0) << c.hz << " Hz, tab " << tab;
            EXPECT_EQ (n.keyboard, c.expected.keyboard) << c.hz << " Hz";
            EXPECT_EQ (n.lowerBar, c.expected.lowerBar) << c.hz << " Hz";
        }
    }
}

TEST_F (EditorFixture, APanelShownAgainShowsWhatChangedWhileItRested)
{
    std::vector<juce::Rectangle<int>> asked;
    editor->panelView.onRepaintRequest = [&asked] (juce::Rectangle<int> area) { asked.push_back (area); };
    editor->viewClock.beat (0.0);
    editor->topBar.setTab (1);
    std::vector<float> before;
    for (const auto& info : knobInfos)
        before.push_back (processor.parameters.getParameter (info.id)->getValue());
    processor.loadPreset (5);
    asked.clear(); // the new cables ask for a repaint of their own
    for (double t = 100.0; t < 1000.0; t += 16.0)
        editor->viewClock.beat (t);
    EXPECT_TRUE (asked.empty()) << "the hidden panel rests";

    // The first blank after the tab shows it again redraws the knobs the preset turned.
    editor->topBar.setTab (0);
    editor->viewClock.beat (1000.0);
    int turned = 0;
    for (int k = 0; k < numKnobs; ++k)
    {
        if (processor.parameters.getParameter (knobInfos[k].id)->getValue() == before[(size_t) k])
            continue;
        ++turned;
        const auto centre = UiAssets::get().panelToView (knobInfos[k].x, knobInfos[k].y).toInt();
        EXPECT_TRUE (std::any_of (asked.begin(), asked.end(), [centre] (auto area) { return area.contains (centre); }))
            << knobInfos[k].id;
    }
    EXPECT_GT (turned, 0);
}

TEST_F (EditorFixture, OnScreenTheWindowsVerticalBlankTicksTheViews)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* keys = new RepaintRecorder();
    editor->keyboardView.setCachedComponentImage (keys);
    auto* panel = new RepaintRecorder();
    editor->panelView.setCachedComponentImage (panel);
    pumpMessages (100);
    keys->requests = panel->requests = 0;

    // A note from MIDI lights its key and a knob moved by the host redraws.
    processor.keyboardState.noteOn (1, 48, 1.0f);
    setPlain (processor, "vco1_pw", 0.9f);
    pumpMessages (150);
    EXPECT_GT (keys->requests, 0);
    EXPECT_GT (panel->requests, 0);
    editor->removeFromDesktop();
}

TEST_F (EditorFixture, OnTheScreenItNeverGrowsPastTheDisplaysUserArea)
{
    // Off the screen the limits are the editor's own.
    editor->setBoundsConstrained ({ 0, 0, 2368, 1348 });
    EXPECT_EQ (editor->getWidth(), 2368);

    editor->addToDesktop (0);
    editor->setVisible (true);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor->getScreenBounds());
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;
    for (const auto& wanted : { juce::Rectangle<int> (0, 0, 2368, 1348), juce::Rectangle<int> (0, 0, 5000, 900),
                                juce::Rectangle<int> (0, 0, 1000, 5000) })
    {
        editor->setBoundsConstrained (wanted);
        EXPECT_LE (editor->getWidth(), area.getWidth()) << wanted.toString();
        EXPECT_LE (editor->getHeight(), area.getHeight()) << wanted.toString();
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1692.0 / 963.0, 0.003) << wanted.toString();
    }
    // What the limits say stays as it was.
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 2368);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 1348);
    editor->removeFromDesktop();
}

TEST (WindowFit, TheLargestSizeKeepsTheAspectTheRoomAndTheLimits)
{
    juce::ComponentBoundsConstrainer limits;
    limits.setSizeLimits (846, 481, 2368, 1348);
    limits.setFixedAspectRatio (1692.0 / 963.0);
    const struct
    {
        int roomWidth, roomHeight, width, height;
    } cases[] = {
        { 4000, 3000, 2368, 1347 },      // the limits: the height follows the largest width
        { 1920, 1080 - 34, 1837, 1045 }, // a full HD screen less a title bar: the height decides
        { 1280, 1024, 1280, 728 },       // a square-ish screen: the width decides
        { 800, 400, 846, 481 },          // too small a room: the minimum wins
    };
    for (const auto& c : cases)
    {
        const auto size = qv::largestSizeWithin ({ c.roomWidth, c.roomHeight }, limits);
        EXPECT_EQ (size.getWidth(), c.width) << c.roomWidth << "x" << c.roomHeight;
        EXPECT_EQ (size.getHeight(), c.height) << c.roomWidth << "x" << c.roomHeight;
    }
}

TEST (WindowFit, ARememberedPlaceIsTakenOnlyWhereADisplayIsNow)
{
    const juce::Rectangle<int> left (0, 0, 1920, 1050), right (1920, 0, 1280, 1024);
    const juce::Point<int> size (1327, 785);
    const auto middle = juce::Point<int> (960 - 663, 525 - 392);
    const struct
    {
        std::optional<juce::Point<int>> remembered;
        std::vector<juce::Rectangle<int>> areas;
        juce::Point<int> expected;
    } cases[] = {
        { std::nullopt, { left }, middle },
        { juce::Point<int> (300, 200), { left }, { 300, 200 } },
        { juce::Point<int> (2100, 100), { left, right }, { 2100, 100 } }, // on the second display
        { juce::Point<int> (2100, 100), { left }, middle },               // the second display is gone
        { juce::Point<int> (-500, 100), { left }, middle },               // the title bar off the left edge
        { juce::Point<int> (300, 1040), { left }, middle },               // below the user area
        { juce::Point<int> (1000, 500), { left }, { 1000, 500 } },        // partly off, still grabbable
        // Far off every display, where the title area's far edges pass the range of an int.
        { juce::Point<int> (std::numeric_limits<int>::max(), 100), { left, right }, middle },
        { juce::Point<int> (100, std::numeric_limits<int>::max()), { left, right }, middle },
        { juce::Point<int> (std::numeric_limits<int>::max() - 50, std::numeric_limits<int>::max() - 10),
          { left },
          middle },
        { juce::Point<int> (-100000, 100), { left, right }, middle },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qv::windowPlacement (c.remembered, size, c.areas, left), c.expected)
            << (c.remembered ? c.remembered->toString() : juce::String ("none"));
}
