// The on-screen keyboard on a real processor: notes and velocities from synthetic mouse events,
// glissando, octave shift, wheel drags, the momentary switch and keys lit by MIDI input.
#include <gtest/gtest.h>

#include "EditorLookAndFeel.h"
#include "EditorTestSupport.h"
#include "KeyboardView.h"
#include "MorvaneProcessor.h"
#include "ProcessorTestSupport.h"
#include "UiAssets.h"

namespace
{
// One logged key change; equality compares velocity exactly, so it is used only for note-offs,
// whose velocity is always stored as 0, while note-on velocities are checked with a tolerance.
struct NoteEvent
{
    bool on;
    int note;
    float velocity;
    bool operator== (const NoteEvent& o) const { return on == o.on && note == o.note && velocity == o.velocity; }
};

// Lets gtest print a NoteEvent when an EXPECT_EQ on it fails.
std::ostream& operator<< (std::ostream& os, const NoteEvent& e)
{
    return os << (e.on ? "on " : "off ") << e.note << " @" << e.velocity;
}

// Records every note-on and note-off of the processor's keyboard state in arrival order;
// channels[i] is the channel of events[i].
struct NoteLog : juce::MidiKeyboardState::Listener
{
    std::vector<NoteEvent> events;
    std::vector<int> channels;
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back ({ true, note, velocity });
        channels.push_back (channel);
    }
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        // The release velocity is dropped so that a note-off always compares equal to { false,
        // note, 0 }.
        events.push_back ({ false, note, 0.0f });
        channels.push_back (channel);
    }
};

// Linear search of the key outlines by their note field, which these tests use as the key index;
// on a miss it records a non-fatal failure and returns the first outline so the caller still has a
// valid reference.
const KeyShape& shapeOf (int key)
{
    for (const auto& shape : UiAssets::get().keyShapes)
        if (shape.note == key)
            return shape;
    ADD_FAILURE() << "no key " << key;
    return UiAssets::get().keyShapes.front();
}

// A point on a key in view pixels, at a fraction of the key's height from its top edge.
juce::Point<float> onKey (int key, float fractionDown = 0.5f)
{
    const auto box = shapeOf (key).hull.getBounds();
    // Asset outlines are in image pixels and the view is half the image, so both coordinates are
    // halved; fractionDown 0.5 gives the key's vertical middle.
    return { box.getCentreX() * 0.5f, (box.getY() + fractionDown * box.getHeight()) * 0.5f };
}

// The wheel and switch crops are halved the same way as the key outlines.
juce::Point<float> wheelCentre() { return UiAssets::get().wheelCrop.toFloat().getCentre() * 0.5f; }
juce::Point<float> switchCentre() { return UiAssets::get().switchCrop.toFloat().getCentre() * 0.5f; }

class KeyboardViewTest : public ::testing::Test
{
protected:
    // prepareToPlay must come before midiIn runs a block; the listener is removed in the
    // destructor so the processor's keyboard state never keeps a pointer to the log once it is
    // destroyed.
    KeyboardViewTest()
    {
        processor.prepareToPlay (48000.0, 256);
        processor.keyboardState.addListener (&log);
    }
    ~KeyboardViewTest() override { processor.keyboardState.removeListener (&log); }

    // Feeds MIDI input through the processor, as a MIDI device would.
    void midiIn (const juce::MidiMessage& message)
    {
        // One 256-sample block with the message at sample 0, matching the block size given to
        // prepareToPlay.
        BlockRunner runner (processor);
        runner.run (256, midiEvents ({ { message, 0 } }));
    }

    // Declaration order matters: the view is built from the processor and the mouse driver from
    // the view, so each must come after what it uses.
    MorvaneProcessor processor;
    NoteLog log;
    qv::KeyboardView view { processor };
    MouseDriver mouse { view };
};
} // namespace

// The view's size is half the keyboard image in each direction, which is why every asset
// coordinate in these tests is multiplied by 0.5; key indices 0 to 36 below rely on the 37
// outlines.
TEST_F (KeyboardViewTest, TakesHalfTheKeyboardImageAsItsSize)
{
    EXPECT_EQ (view.getWidth(), 1692);
    EXPECT_EQ (view.getHeight(), 294);
    ASSERT_EQ (UiAssets::get().keyShapes.size(), 37u);
    // Every outline is a closed area that holds its own middle.
    for (const auto& shape : UiAssets::get().keyShapes)
        EXPECT_TRUE (shape.hull.contains (shape.hull.getBounds().getCentre())) << shape.note;
}

TEST_F (KeyboardViewTest, AClickPlaysTheKeysNoteOnChannelOneWithTheVelocityOfItsHeight)
{
    struct Case
    {
        int key;
        float fractionDown;
        int note;
        float velocity;
    };
    // 0.25 at the top, rising by 0.85 over the key's height, full from 88 % down.
    const Case cases[] = {
        { 0, 0.1f, 36, 0.335f }, { 0, 0.5f, 36, 0.675f },  { 0, 0.8f, 36, 0.93f },   { 0, 0.95f, 36, 1.0f },
        { 1, 0.5f, 37, 0.675f }, { 12, 0.5f, 48, 0.675f }, { 36, 0.7f, 72, 0.845f }, { 22, 0.2f, 58, 0.42f },
    };
    // Velocity is 0.25 + 0.85 × fractionDown, clamped to 1: 0.1 gives 0.335, 0.8 gives 0.93, and
    // 0.95 gives 1.0575, clamped to 1.0. The note is key + 36 at octave 0.
    for (const auto& c : cases)
    {
        // Cleared per case so events 0 and 1 belong to this click; channels is never cleared, so
        // the last loop checks every case.
        log.events.clear();
        mouse.down (onKey (c.key, c.fractionDown));
        EXPECT_TRUE (processor.keyboardState.isNoteOn (1, c.note)) << "key " << c.key;
        mouse.up (onKey (c.key, c.fractionDown));
        // Mask 0xffff covers all 16 channels, so the release must leave the note on none of them.
        EXPECT_FALSE (processor.keyboardState.isNoteOnForChannels (0xffff, c.note));

        ASSERT_EQ (log.events.size(), 2u) << "key " << c.key;
        EXPECT_TRUE (log.events[0].on);
        EXPECT_EQ (log.events[0].note, c.note);
        EXPECT_NEAR (log.events[0].velocity, c.velocity, 2.0e-3f) << "key " << c.key << " at " << c.fractionDown;
        EXPECT_EQ (log.events[1], (NoteEvent { false, c.note, 0.0f }));
    }
    for (int channel : log.channels)
        EXPECT_EQ (channel, 1);
}

TEST_F (KeyboardViewTest, ABlackKeyWinsWhereItCoversAWhiteKey)
{
    // The upper part of white key 0 under black key 1.
    const auto black = shapeOf (1).hull.getBounds();
    // Ten image pixels inside the black key's left edge at its vertical centre, then halved to
    // view pixels; this point lies on both outlines and must sound 37 only.
    mouse.down ({ (black.getX() + 10.0f) * 0.5f, black.getCentreY() * 0.5f });
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 37));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 36));
    mouse.up ({});
}

TEST_F (KeyboardViewTest, DraggingAcrossKeysIsAGlissando)
{
    // Trace: the press at 0.8 plays 36 at 0.93; the move to 0.9 stays on key 0 and adds nothing;
    // key 2 at 0.5 plays 38 at 0.675; key 4 at 0.3 plays 40 at 0.25 + 0.255 = 0.505; y 20 lies
    // above the keys and ends 40.
    mouse.down (onKey (0, 0.8f));
    mouse.drag (onKey (0, 0.9f)); // within the key: nothing
    mouse.drag (onKey (2, 0.5f));
    mouse.drag (onKey (4, 0.3f));
    mouse.drag ({ onKey (4).x, 20.0f }); // above the keys: the note ends
    // Further moves and the release above the keys must not repeat the note-off; the expected list
    // has exactly six events.
    mouse.drag ({ onKey (4).x, 22.0f });
    mouse.up ({ onKey (4).x, 22.0f });

    // Each change of key ends the old note before the new one starts, at the new height's velocity.
    const std::vector<NoteEvent> expected = { { true, 36, 0.93f }, { false, 36, 0.0f },  { true, 38, 0.675f },
                                              { false, 38, 0.0f }, { true, 40, 0.505f }, { false, 40, 0.0f } };
    ASSERT_EQ (log.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (log.events[i].on, expected[i].on) << i;
        EXPECT_EQ (log.events[i].note, expected[i].note) << i;
        EXPECT_NEAR (log.events[i].velocity, expected[i].velocity, 2.0e-3f) << i;
    }
}

TEST_F (KeyboardViewTest, TheOctaveShiftMovesTheNotesAndReleaseKeyEndsTheHeldOne)
{
    // The note is key + 12 × octave + 36, so key 13 at octave -1 gives 37 and key 0 at octave 1
    // gives 48.
    const std::pair<int, int> keyAndOctave[] = { { 0, -2 }, { 36, -2 }, { 0, 1 }, { 36, 2 }, { 13, -1 } };
    for (const auto& [key, octave] : keyAndOctave)
    {
        log.events.clear();
        view.octave = octave;
        mouse.down (onKey (key));
        // releaseKey ends the note while the button is still down, and the later mouse.up must not
        // send a second note-off, since exactly two events are expected.
        view.releaseKey(); // the editor's octave callback, while the mouse is still down
        mouse.up (onKey (key));
        const int note = key + 12 * octave + 36;
        ASSERT_EQ (log.events.size(), 2u);
        EXPECT_EQ (log.events[0].note, note);
        EXPECT_EQ (log.events[1], (NoteEvent { false, note, 0.0f }));
    }
    EXPECT_EQ (qv::KeyboardView::noteForKey (36, 2), 96);
    EXPECT_EQ (qv::KeyboardView::noteForKey (0, -2), 12);
}

TEST_F (KeyboardViewTest, WheelDragsMoveTheWheelAlsoWhenSlow)
{
    struct Case
    {
        const char* what;
        std::vector<float> stepsUp; // view pixels per mouse event, upwards
        float expected;
    };
    // 70 view pixels move the wheel from 0 to ±1. Total travel of 2 px or less counts for nothing,
    // but slow 1 px events still add up. The value is clamped at each event, so 100 up and then 35
    // down gives 1 − 35/70 = 0.5 rather than 65/70.
    const Case cases[] = {
        { "2 px in one event stays in the dead zone", { 2.0f }, 0.0f },
        { "3 px in one event", { 3.0f }, 3.0f / 70.0f },
        { "70 px up", { 70.0f }, 1.0f },
        { "more than 70 px up", { 100.0f }, 1.0f },
        { "70 px down", { -70.0f }, -1.0f },
        { "ten slow events of 1 px", std::vector<float> (10, 1.0f), 10.0f / 70.0f },
        { "slow downwards", std::vector<float> (6, -0.5f), -3.0f / 70.0f },
        { "up and back again", { 20.0f, -20.0f }, 0.0f },
        { "past the top and back", { 100.0f, -35.0f }, 0.5f },
    };
    for (const auto& c : cases)
    {
        // Reset each case because a drag starts from the wheel's current value, as the next test
        // shows.
        processor.wheel = 0.0f;
        auto p = wheelCentre();
        mouse.down (p);
        // lastMouseY follows each event's exact y, including half-pixel steps.
        EXPECT_EQ (view.lastMouseY, p.y) << c.what;
        for (float step : c.stepsUp)
        {
            p.y -= step;
            mouse.drag (p);
            EXPECT_EQ (view.lastMouseY, p.y) << c.what;
        }
        mouse.up (p);
        EXPECT_NEAR (processor.wheel.load(), c.expected, 1.0e-5f) << c.what;
    }
    // The log is shared by every case, so no wheel drag may have produced a note.
    EXPECT_TRUE (log.events.empty()) << "the wheel plays no notes";
}

TEST_F (KeyboardViewTest, AWheelDragStartsFromTheValueMidiLeftAndADoubleClickCentresIt)
{
    // Controller 1 at 127 sets the wheel to 1; dragging 35 px down then gives 1 − 35/70 = 0.5, so
    // the drag starts from the value MIDI left.
    midiIn (juce::MidiMessage::controllerEvent (1, 1, 127));
    EXPECT_FLOAT_EQ (processor.wheel.load(), 1.0f);

    auto p = wheelCentre();
    mouse.down (p);
    p.y += 35.0f;
    mouse.drag (p);
    mouse.up (p);
    EXPECT_NEAR (processor.wheel.load(), 0.5f, 1.0e-5f);

    mouse.doubleClick (wheelCentre());
    EXPECT_EQ (processor.wheel.load(), 0.0f);

    // A double-click elsewhere leaves the wheel alone.
    processor.wheel = 0.7f;
    mouse.doubleClick ({ onKey (5).x, 20.0f });
    EXPECT_FLOAT_EQ (processor.wheel.load(), 0.7f);
}

TEST_F (KeyboardViewTest, TheWheelIsDrawnAtItsValue)
{
    // The halved crop is rounded outward to whole pixels for clipping the snapshot.
    const auto crop = (UiAssets::get().wheelCrop.toFloat() * 0.5f).getSmallestIntegerContainer();
    auto wheelPixels = [&] (float value)
    {
        processor.wheel = value;
        return snapshotOf (view).getClippedImage (crop).createCopy();
    };
    auto differs = [] (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y);
        return count;
    };
    const auto low = wheelPixels (-1.0f), centre = wheelPixels (0.0f), high = wheelPixels (1.0f);
    // Exact equality is expected, so 0.01 must be drawn with the same frame as 0.
    const auto centreAgain = wheelPixels (0.01f); // still frame 16
    EXPECT_GT (differs (low, centre), 100);
    EXPECT_GT (differs (high, centre), 100);
    EXPECT_EQ (differs (centreAgain, centre), 0);
}

TEST_F (KeyboardViewTest, TheSwitchIsHeldFromAPressToTheReleaseAndStopsTheGlissando)
{
    // Kept as floats so the margin points below can sit just inside and just outside 3 px.
    const auto crop = UiAssets::get().switchCrop.toFloat() * 0.5f;
    const auto idle = snapshotOf (view).getClippedImage (crop.getSmallestIntegerContainer()).createCopy();

    // Up to 3 view pixels outside the switch still count.
    const juce::Point<float> presses[] = { switchCentre(),
                                           { crop.getX() - 2.9f, crop.getY() - 2.9f },
                                           { crop.getRight() + 2.9f, crop.getBottom() + 2.9f } };
    for (const auto p : presses)
    {
        mouse.down (p);
        EXPECT_TRUE (processor.momentarySwitch.load()) << p.toString();
        mouse.up (p);
        EXPECT_FALSE (processor.momentarySwitch.load());
    }

    // 3.1 px below the crop fails where 2.9 px at the corners passed, which brackets the 3 px
    // margin.
    mouse.down ({ crop.getCentreX(), crop.getBottom() + 3.1f });
    EXPECT_FALSE (processor.momentarySwitch.load()) << "beyond the margin";
    mouse.up ({});

    // Held, it is drawn pressed and dragging over the keys plays nothing.
    mouse.down (switchCentre());
    const auto held = snapshotOf (view).getClippedImage (crop.getSmallestIntegerContainer()).createCopy();
    int changed = 0;
    for (int y = 0; y < held.getHeight(); ++y)
        for (int x = 0; x < held.getWidth(); ++x)
            changed += held.getPixelAt (x, y) != idle.getPixelAt (x, y);
    EXPECT_GT (changed, 200);
    // A press that begins on the switch never turns into a glissando, even when it is dragged over
    // keys 3 and 7.
    mouse.drag (onKey (3));
    mouse.drag (onKey (7));
    EXPECT_TRUE (log.events.empty());
    mouse.up (onKey (7));
    EXPECT_TRUE (log.events.empty());
}

TEST_F (KeyboardViewTest, ASwitchHeldByControllerSixtyFourOutlastsMouseReleases)
{
    // Controller 64 at 127 holds the switch; neither the key release nor a click on the switch
    // clears it, and only controller 64 at 0 does.
    midiIn (juce::MidiMessage::controllerEvent (1, 64, 127));
    ASSERT_TRUE (processor.momentarySwitch.load());

    // A key played and released, and the switch itself pressed and released.
    mouse.down (onKey (0));
    // The drag from key 0 to key 2 changes no note: only 36 on and off are logged.
    mouse.drag (onKey (2)); // no glissando while the switch is held
    mouse.up (onKey (2));
    EXPECT_TRUE (processor.momentarySwitch.load());
    mouse.click (switchCentre());
    EXPECT_TRUE (processor.momentarySwitch.load());

    ASSERT_EQ (log.events.size(), 2u);
    EXPECT_EQ (log.events[0].note, 36);

    midiIn (juce::MidiMessage::controllerEvent (1, 64, 0));
    EXPECT_FALSE (processor.momentarySwitch.load());
}

TEST_F (KeyboardViewTest, NotesFromMidiInputLightTheirKeysAfterATick)
{
    // A tick before the idle snapshot means the drawn lit state starts from the current keyboard
    // state.
    view.tick (0.0);
    const auto idle = snapshotOf (view);

    // Samples 0.2 of the way down the key's own bounds; any colour change at that pixel counts as
    // lit.
    auto keyPixelChanged = [&] (const juce::Image& now, int key)
    {
        const auto p = onKey (key, 0.2f).roundToInt();
        const auto a = idle.getPixelAt (p.x, p.y), b = now.getPixelAt (p.x, p.y);
        return std::abs (a.getBrightness() - b.getBrightness()) > 0.02f || a.getARGB() != b.getARGB();
    };

    // Channels 3 and 5 light keys as well, so lighting is not limited to channel 1; note 40 maps
    // to key 40 − 36 = 4 and 49 to key 13, while note 20 would be key −16.
    midiIn (juce::MidiMessage::noteOn (3, 40, (juce::uint8) 100)); // key 4, white
    midiIn (juce::MidiMessage::noteOn (5, 49, (juce::uint8) 100)); // key 13, black
    midiIn (juce::MidiMessage::noteOn (1, 20, (juce::uint8) 100)); // below the shown range
    view.tick (0.0);
    const auto lit = snapshotOf (view);
    EXPECT_TRUE (keyPixelChanged (lit, 4));
    EXPECT_TRUE (keyPixelChanged (lit, 13));
    for (int key : { 0, 2, 3, 5, 12, 14, 36 })
        EXPECT_FALSE (keyPixelChanged (lit, key)) << key;

    // An octave down the same notes sit twelve keys higher; the tick follows the shift.
    view.octave = -1;
    // At octave −1 the key is note − 24, so 40 lights key 16 and 49 lights key 25; the old keys
    // must go dark.
    view.tick (0.0);
    const auto shifted = snapshotOf (view);
    EXPECT_TRUE (keyPixelChanged (shifted, 16));
    EXPECT_TRUE (keyPixelChanged (shifted, 25));
    for (int key : { 1, 4, 13 })
        EXPECT_FALSE (keyPixelChanged (shifted, key)) << key;

    view.octave = 0;
    // Each note-off goes to the channel that started the note.
    for (const auto& [channel, note] : { std::pair { 3, 40 }, std::pair { 5, 49 }, std::pair { 1, 20 } })
        midiIn (juce::MidiMessage::noteOff (channel, note));
    view.tick (0.0);
    const auto released = snapshotOf (view);
    for (int key : { 4, 13 })
        EXPECT_FALSE (keyPixelChanged (released, key)) << key;
}

TEST_F (KeyboardViewTest, ShowsTheOctaveShiftInItsCorner)
{
    // Sets the editor typeface so the corner label is drawn with it; the label is found by reddish
    // pixels, and at octave 0 there must be none.
    qv::EditorTypefaceScope typeface;
    const juce::Rectangle<int> corner (view.getWidth() - 110, 8, 90, 16);
    auto labelPixels = [&]
    {
        const auto image = snapshotOf (view);
        int count = 0;
        for (int y = corner.getY(); y < corner.getBottom(); ++y)
            for (int x = corner.getX(); x < corner.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                count += c.getRed() > 150 && c.getRed() > c.getBlue() + 60;
            }
        return count;
    };
    EXPECT_EQ (labelPixels(), 0);
    view.octave = 1;
    const int plusOne = labelPixels();
    EXPECT_GT (plusOne, 20);
    view.octave = -2;
    EXPECT_GT (labelPixels(), 20);
}
