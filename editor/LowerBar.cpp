/*
 * Draws the status strip under the keyboard: voice mode, MIDI in and out lamps, an input meter,
 * the octave buttons and readout, and CPU load. tick turns the processor's activity flags into
 * lamps that stay lit for a while, builds a Shown snapshot and repaints only the strips whose part
 * changed. paint builds the same snapshot, so what is drawn matches what tick compared. The octave
 * buttons only call onOctaveChange with -1 or +1; octaveShown is read here but not written.
 */
#include "LowerBar.h"

#include <cmath>

#include "MorvaneProcessor.h"
#include "PanelLayout.h"

namespace qv
{
namespace
{
// Indexed by the voices parameter, clamped to 0..5.
const char* const voiceModeNames[] = { "Mono", "Poly 2", "Poly 4", "Poly 6", "Poly 8", "Poly 12" };

const juce::Colour dimText (printInkDim);
const juce::Colour brightText (printInk);
const juce::Colour trackColour (0xff2a2a2e);

juce::Font plainFont() { return juce::Font (smallestTextHeight, juce::Font::plain); }
juce::Font boldFont() { return juce::Font (smallestTextHeight, juce::Font::bold); }

float rawValue (MorvaneProcessor& p, const char* id)
{
    // A missing parameter reads as 0, which shows Mono with no unison.
    const auto* value = p.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

// Takes the audio thread's flag and keeps the lamp lit for a few ticks after it.
void takeActivity (std::atomic<bool>& flag, int& hold) noexcept
{
    // exchange clears the flag, so each burst the audio thread signals relights the lamp once. The
    // lamp then stays lit for activityHoldTicks ticks after the last burst.
    if (flag.exchange (false))
        hold = LowerBar::activityHoldTicks;
    else if (hold > 0)
        --hold;
}
} // namespace

LowerBar::LowerBar (MorvaneProcessor& p) : processor (&p)
{
    setSize (1692, 30);
    for (auto* button : { &minusButton, &plusButton })
    {
        addAndMakeVisible (button);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1b1b1e));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd9d5ca));
    }
    // An empty onOctaveChange makes both buttons do nothing.
    minusButton.onClick = [this]
    {
        if (onOctaveChange)
            onOctaveChange (-1);
    };
    plusButton.onClick = [this]
    {
        if (onOctaveChange)
            onOctaveChange (1);
    };
}

LowerBar::~LowerBar() = default;

juce::String LowerBar::voiceText (float voicesRaw, float unisonRaw)
{
    // Values are truncated, so voices 3.0 shows Poly 6. Unison raw 1 adds "Unison 2", and unison 0
    // adds nothing.
    auto text = juce::String (voiceModeNames[juce::jlimit (0, 5, (int) voicesRaw)]);
    const int unison = (int) unisonRaw;
    if (unison > 0)
        text << juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  Unison ")) << (unison + 1);
    return text;
}

float LowerBar::meterFillWidth (float level) noexcept
{
    // The square root widens low levels: a level of 0.25 fills half the meter.
    const float l = level >= 0.0f ? juce::jmin (level, 1.0f) : 0.0f; // NaN and negatives count as silence
    return juce::jmax (0.0f, std::sqrt (l) * meterWidth);
}

void LowerBar::resized()
{
    // The buttons flank the centred octave readout, which spans w/2 ± 42. Minus spans c-70 to c-44
    // and plus spans c+44 to c+70.
    const int c = getWidth() / 2;
    minusButton.setBounds (c - 70, 4, 26, getHeight() - 8);
    plusButton.setBounds (c + 44, 4, 26, getHeight() - 8);
}

void LowerBar::tick (double)
{
    takeActivity (processor->midiInActivity, midiInHold);
    takeActivity (processor->midiOutActivity, midiOutHold);
    const auto now = shownNow();
    // Only the parts that changed are drawn again, a little inside the bar's edges (everything
    // that changes lies there), so that at a scaled size the repaint does not reach a pixel row
    // into the keyboard above.
    const int y = 2, h = getHeight() - 4, w = getWidth();
    // Each repaint strip covers the x range that paint draws that part in.
    if (now.voices != lastShown.voices)
        repaint (70, y, 220, h);
    if (now.midiIn != lastShown.midiIn)
        repaint (300, y, 80, h);
    if (now.midiOut != lastShown.midiOut)
        repaint (380, y, 100, h);
    if (now.meterFill != lastShown.meterFill || now.meterHot != lastShown.meterHot)
        repaint ((int) meterX - 1, y, (int) meterWidth + 2, h);
    if (now.cpu != lastShown.cpu)
        repaint (w - 300, y, 200, h);
    lastShown = now;
}

LowerBar::Shown LowerBar::shownNow() const
{
    Shown s;
    s.voices = voiceText (rawValue (*processor, "voices"), rawValue (*processor, "unison"));
    s.midiIn = midiInHold > 0;
    s.midiOut = midiOutHold > 0;
    const float level = processor->inputLevel.load();
    s.meterFill = meterFillWidth (level);
    // Above 0.9 the meter fill turns from gold to red.
    s.meterHot = level > 0.9f;
    // CPU load is shown as a percentage with one decimal, so 0.123 shows "CPU 12.3 %".
    s.cpu = "CPU " + juce::String (processor->cpuLoad.load() * 100.0f, 1) + " %";
    return s;
}

void LowerBar::drawStatusText (juce::Graphics& g, int x, const juce::String& text, juce::Colour colour, bool bold,
                               int width) const
{
    g.setColour (colour);
    g.setFont (bold ? boldFont() : plainFont());
    g.drawText (text, juce::Rectangle<int> (x, 0, width, getHeight()), juce::Justification::centredLeft, true);
}

void LowerBar::drawActivityLed (juce::Graphics& g, int x, const juce::String& label, bool on) const
{
    g.setColour (on ? juce::Colour (0xffffb347) : juce::Colour (0xff3a3a3e));
    // The lamp is an 8 px circle, vertically centred, with its label starting 13 px to its right.
    g.fillEllipse ((float) x, (float) (getHeight() / 2 - 4), 8.0f, 8.0f);
    drawStatusText (g, x + 13, label, dimText, true, 80);
}

void LowerBar::paint (juce::Graphics& g)
{
    const int h = getHeight();
    const int w = getWidth();
    const auto shown = shownNow();

    // A vertical gradient background with a 1-px line in the track colour along the top edge.
    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0xff17171a), 0.0f, juce::Colour (0xff0f0f11), (float) h));
    g.fillAll();
    g.setColour (trackColour);
    g.fillRect (0, 0, w, 1);

    drawStatusText (g, 14, "VOICES", dimText, true, 200);
    drawStatusText (g, 70, shown.voices, brightText, false, 220);

    drawActivityLed (g, 300, "MIDI IN", shown.midiIn);
    drawActivityLed (g, 380, "MIDI OUT", shown.midiOut);

    drawStatusText (g, 480, "AUDIO IN", dimText, true, 200);
    const float meterY = (float) h * 0.5f - 3.0f;
    g.setColour (trackColour);
    g.fillRoundedRectangle (meterX, meterY, meterWidth, 6.0f, 3.0f);
    g.setColour (shown.meterHot ? juce::Colour (0xffe0503a) : juce::Colour (0xffd8a85a));
    // The fill uses the same rounded track rectangle, cut to the width from meterFillWidth.
    g.fillRoundedRectangle (meterX, meterY, shown.meterFill, 6.0f, 3.0f);

    g.setColour (brightText);
    g.setFont (boldFont());
    // The readout shows a + sign for upward shifts and no sign for zero.
    g.drawText ("OCTAVE " + juce::String (octaveShown > 0 ? "+" : "") + juce::String (octaveShown),
                juce::Rectangle<int> (w / 2 - 42, 0, 84, h), juce::Justification::centred, true);

    drawStatusText (g, w - 300, shown.cpu, dimText, true, 200);

    g.setColour (dimText);
    g.setFont (plainFont());
    g.drawText (juce::String (juce::CharPointer_UTF8 ("Morvane 1.0  \xc2\xb7  Fenwright")),
                juce::Rectangle<int> (w - 200, 0, 186, h), juce::Justification::centredRight, true);
}
} // namespace qv
