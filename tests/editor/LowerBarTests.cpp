// The lower bar on a real processor: octave buttons, MIDI lamps that hold for three ticks, the
// voice text and the input meter, read back from what it draws.
#include <gtest/gtest.h>

#include "ChildButtons.h"
#include "EditorLookAndFeel.h"
#include "EditorTestSupport.h"
#include "LowerBar.h"
#include "MorvaneProcessor.h"
#include "ProcessorTestSupport.h"

namespace
{
// Per-channel tolerance on red, green and blue; alpha is ignored.
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// These must match the colours the bar draws for the pixel checks below to work.
const juce::Colour meterColour (0xffd8a85a);
const juce::Colour meterHotColour (0xffe0503a);
const juce::Colour trackColour (0xff2a2a2e);
const juce::Colour lampOn (0xffffb347);
const juce::Colour lampOff (0xff3a3a3e);

class LowerBarTest : public ::testing::Test
{
protected:
    // 30 px high and as wide as the keyboard view; every x position in these tests is in this
    // space.
    LowerBarTest() { bar.setBounds (0, 0, 1692, 30); }

    void tick() { bar.tick (0.0); }

    // The lamp's centre pixel.
    juce::Colour lampAt (int x) { return snapshotOf (bar).getPixelAt (x + 4, 15); }

    // How far the meter's fill reaches along its middle row, and the colour it reaches with.
    std::pair<int, juce::Colour> meterFill()
    {
        // Scans 90 px from x 548 on row 15; filled is one past the last pixel that differs from
        // the track, so a gap inside the fill does not shorten it.
        const auto image = snapshotOf (bar);
        int filled = 0;
        for (int x = 548; x < 548 + 90; ++x)
            if (! near (image.getPixelAt (x, 15), trackColour, 10))
                filled = x - 548 + 1;
        // The colour inside the fill, away from its soft end.
        const auto colour = filled > 0 ? image.getPixelAt (548 + filled / 2, 15) : trackColour;
        return { filled, colour };
    }

    // Declared first so it is destroyed after the bar; the bar is built from the processor, so it
    // comes after it.
    qv::EditorTypefaceScope typeface;
    MorvaneProcessor processor;
    qv::LowerBar bar { processor };
};
} // namespace

TEST_F (LowerBarTest, PlacesTheOctaveButtonsAroundTheMiddle)
{
    EXPECT_EQ (bar.getHeight(), 30);
    ASSERT_NE (buttonWithText (bar, "-"), nullptr);
    ASSERT_NE (buttonWithText (bar, "+"), nullptr);
    // The buttons end at x 802 and begin at 890, which leaves room for the octave text between
    // them at x 804 to 887.
    EXPECT_EQ (buttonWithText (bar, "-")->getBounds(), juce::Rectangle<int> (776, 4, 26, 22));
    EXPECT_EQ (buttonWithText (bar, "+")->getBounds(), juce::Rectangle<int> (890, 4, 26, 22));
}

TEST_F (LowerBarTest, TheOctaveButtonsReportTheirStep)
{
    // Without a callback a click does nothing.
    buttonWithText (bar, "+")->triggerClick();
    // triggerClick delivers its click asynchronously, so messages are pumped before anything is
    // checked.
    pumpMessages (20);

    std::vector<int> steps;
    bar.onOctaveChange = [&] (int step) { steps.push_back (step); };
    buttonWithText (bar, "-")->triggerClick();
    pumpMessages (20);
    buttonWithText (bar, "+")->triggerClick();
    buttonWithText (bar, "+")->triggerClick();
    pumpMessages (20);
    EXPECT_EQ (steps, (std::vector<int> { -1, 1, 1 }));
}

TEST_F (LowerBarTest, AMidiBurstLightsItsLampForThreeTicks)
{
    for (int x : { 300, 380 })
        EXPECT_TRUE (near (lampAt (x), lampOff)) << x;

    // The in flag is set before tick 0, so it is lit on ticks 0 to 2; the out flag is set before
    // tick 1, so it is lit on ticks 1 to 3. Each tick clears the flag it reads.
    processor.midiInActivity = true;
    std::vector<bool> inLit, outLit;
    for (int i = 0; i < 5; ++i)
    {
        if (i == 1)
            processor.midiOutActivity = true;
        tick();
        EXPECT_FALSE (processor.midiInActivity.load()) << "the tick takes the flag";
        inLit.push_back (near (lampAt (300), lampOn));
        outLit.push_back (near (lampAt (380), lampOn));
    }
    EXPECT_EQ (inLit, (std::vector<bool> { true, true, true, false, false }));
    EXPECT_EQ (outLit, (std::vector<bool> { false, true, true, true, false }));

    // Continuous traffic keeps it lit.
    for (int i = 0; i < 6; ++i)
    {
        // Setting the flag again before each tick restarts the hold, so the lamp never goes out.
        processor.midiInActivity = true;
        tick();
        EXPECT_TRUE (near (lampAt (300), lampOn));
    }
}

TEST_F (LowerBarTest, MidiThroughTheProcessorLightsTheInputLampAtTheNextTick)
{
    processor.prepareToPlay (48000.0, 256);
    BlockRunner runner (processor);
    runner.run (256, midiEvents ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0 } }));
    // The processed block sets the activity flag, but the lamp only changes on a tick; after
    // activityHoldTicks more ticks it is out again.
    EXPECT_TRUE (near (lampAt (300), lampOff)) << "the lamp waits for the tick";
    tick();
    EXPECT_TRUE (near (lampAt (300), lampOn));
    for (int i = 0; i < qv::LowerBar::activityHoldTicks; ++i)
        tick();
    EXPECT_TRUE (near (lampAt (300), lampOff));
}

TEST_F (LowerBarTest, TheVoiceTextNamesTheModeAndTheUnisonCount)
{
    struct Case
    {
        float voices, unison;
        const char* text;
    };
    // Voices of 0 or less give Mono, and 9 shows the same as 5; unison 0 or 0.9 adds nothing, and
    // unison n shows n + 1. The separator bytes are UTF-8, hence CharPointer_UTF8.
    const Case cases[] = { { 0, 0, "Mono" },
                           { 1, 0, "Poly 2" },
                           { 5, 0, "Poly 12" },
                           { 9, 0, "Poly 12" },
                           { -3, 0, "Mono" },
                           { 4, 1, "Poly 8  \xc2\xb7  Unison 2" },
                           { 2, 3, "Poly 4  \xc2\xb7  Unison 4" },
                           { 3, 0.9f, "Poly 6" } };
    for (const auto& c : cases)
        EXPECT_EQ (qv::LowerBar::voiceText (c.voices, c.unison), juce::String (juce::CharPointer_UTF8 (c.text)))
            << c.voices << " " << c.unison;

    // What the bar draws follows the parameters: more voices, more text.
    auto inkColumns = [&]
    {
        // Counts the columns from x 70 to 289 that hold any pixel brighter than 0.5, which
        // measures how wide the text is.
        const auto image = snapshotOf (bar);
        int count = 0;
        for (int x = 70; x < 290; ++x)
            for (int y = 0; y < 30; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                {
                    ++count;
                    break;
                }
        return count;
    };
    setPlain (processor, "voices", 0);
    setPlain (processor, "unison", 0);
    const int mono = inkColumns();
    setPlain (processor, "voices", 5);
    setPlain (processor, "unison", 3);
    const int polyUnison = inkColumns();
    EXPECT_GT (mono, 15);
    EXPECT_GT (polyUnison, mono * 2);
}

TEST_F (LowerBarTest, TheMeterFillsBySquareRootOfTheLevelAndTurnsRedAboveNinePercentOfFull)
{
    struct Case
    {
        float level;
        int pixels;
        juce::Colour colour;
    };
    // The width is 90 × √level, capped at 90: 0.25 gives 45, 0.81 gives 81, 0.01 gives 9, 0.95
    // gives about 88, and 7 gives 90. The fill stays in the normal colour at 0.81 and is hot from
    // 0.95.
    const Case cases[] = { { 0.25f, 45, meterColour },   { 0.81f, 81, meterColour },   { 0.95f, 88, meterHotColour },
                           { 1.0f, 90, meterHotColour }, { 7.0f, 90, meterHotColour }, { 0.01f, 9, meterColour } };
    for (const auto& c : cases)
    {
        processor.inputLevel = c.level;
        const auto [filled, colour] = meterFill();
        EXPECT_NEAR (filled, c.pixels, 1) << c.level;
        EXPECT_TRUE (near (colour, c.colour, 12)) << c.level << ": " << colour.toDisplayString (false);
    }
    // Zero, negative and NaN levels must all leave the meter empty.
    for (float silent : { 0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN() })
    {
        processor.inputLevel = silent;
        EXPECT_EQ (meterFill().first, 0) << silent;
    }
    EXPECT_FLOAT_EQ (qv::LowerBar::meterFillWidth (0.25f), 45.0f);
}

TEST_F (LowerBarTest, ShowsTheOctaveBetweenItsButtons)
{
    auto octaveInk = [&]
    {
        const auto image = snapshotOf (bar);
        // Reads the text area from x 804 to 887, which lies between the two octave buttons.
        juce::Image area = image.getClippedImage ({ 804, 0, 84, 30 }).createCopy();
        return area;
    };
    const auto zero = octaveInk();
    bar.octaveShown = 2;
    const auto plusTwo = octaveInk();
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 84; ++x)
            differing += zero.getPixelAt (x, y) != plusTwo.getPixelAt (x, y);
    EXPECT_GT (differing, 20);
    // The text stays between the buttons.
    for (int y = 0; y < 30; ++y)
        for (int x : { 0, 83 })
            EXPECT_LT (plusTwo.getPixelAt (x, y).getBrightness(), 0.3f);
}

TEST_F (LowerBarTest, RepaintsOnlyWhenWhatItShowsChanges)
{
    // Counts repaint requests; ownership passes to the bar, and it must be visible for repaints to
    // be requested.
    auto* recorder = new RepaintRecorder();
    bar.setCachedComponentImage (recorder); // the bar owns it from here
    bar.setVisible (true);
    const auto repaintsAfterTick = [&]
    {
        recorder->requests = 0;
        tick();
        return recorder->requests;
    };

    EXPECT_GT (repaintsAfterTick(), 0) << "the first tick draws what it found";
    EXPECT_EQ (repaintsAfterTick(), 0) << "an idle bar draws nothing";

    processor.cpuLoad = 0.1231f;
    EXPECT_GT (repaintsAfterTick(), 0);
    // Both values show the same CPU text, so the repaint follows the shown text and not the raw
    // value.
    processor.cpuLoad = 0.1234f; // still "CPU 12.3 %"
    EXPECT_EQ (repaintsAfterTick(), 0);

    processor.inputLevel = 0.25f;
    EXPECT_GT (repaintsAfterTick(), 0);
    EXPECT_EQ (repaintsAfterTick(), 0);

    setPlain (processor, "unison", 2.0f);
    EXPECT_GT (repaintsAfterTick(), 0);

    // A lamp lights, holds, and goes out: a repaint when it lights and one when it goes out.
    processor.midiInActivity = true;
    // The lamp lights on this tick, holds through two more, and goes out on the fourth: two
    // repaints in five ticks.
    EXPECT_GT (repaintsAfterTick(), 0);
    EXPECT_EQ (repaintsAfterTick(), 0);
    EXPECT_EQ (repaintsAfterTick(), 0);
    EXPECT_GT (repaintsAfterTick(), 0);
    EXPECT_EQ (repaintsAfterTick(), 0);
}
