/*
 * Lays out and paints the value box that both panels share, and supplies the jack titles and
 * descriptions the patch panel shows in it. Placement is worked out once, in placeBox, and both
 * valueBoxBounds and drawValueBox go through it, so the area a view reports for repainting matches
 * what is painted. The style picks the typeface, the shadow and the gap below a knob. The box
 * width follows the wider of its two lines.
 */
#include "ValueBox.h"

#include "EditorLookAndFeel.h"
#include "PanelLayout.h"

#include "SynthTables.h"

namespace
{
// The box's own height without its shadow. The title band (top + 3 to top + 23) and the text band
// (top + 18 to top + 40) both lie inside it.
constexpr float boxHeight = 40.0f;
// How far the shadow sits below the box. It counts towards the bounds only for a style with a
// shadow.
constexpr float shadowDrop = 3.0f;

// Both fonts come through here, so a style with a null typeface name falls back to the default
// sans-serif in the same way for title and text.
juce::Font boxFont (const ValueBoxStyle& style, float height, bool bold)
{
    return { style.typefaceName != nullptr ? juce::String (style.typefaceName)
                                           : juce::Font::getDefaultSansSerifFontName(),
             height, bold ? juce::Font::bold : juce::Font::plain };
}

struct BoxPlace
{
    float x, top, width;
};

// Example: cx = 100, cy = 200, r = 10 and a width of 80 give x = 60 and top = 200 - 20 - 46 = 134.
// With cy = 50, top would be -16, so the box goes below the point instead: 50 + 10 + gapBelow,
// which is 70 for the patch panel's style.
BoxPlace placeBox (float cx, float cy, float r, const juce::String& title, const juce::String& text, int viewWidth,
                   const ValueBoxStyle& style)
{
    // The 22 px added to the wider line leaves 11 px on each side of the text.
    const float width = juce::jmax (qv::lineWidth (valueBoxTitleFont (style), title),
                                    qv::lineWidth (valueBoxTextFont (style), text))
                        + 22.0f;
    float x = cx - width / 2.0f;
    x = x < 4.0f ? 4.0f : juce::jmin (x, (float) viewWidth - width - 4.0f);
    float top = cy - 2.0f * r - 46.0f;
    if (top < 4.0f)
        top = cy + r + style.gapBelow;
    return { x, top, width };
}
} // namespace

juce::Font valueBoxTitleFont (const ValueBoxStyle& style) { return boxFont (style, smallestTextHeight, true); }
juce::Font valueBoxTextFont (const ValueBoxStyle& style) { return boxFont (style, 13.5f, false); }

juce::Rectangle<float> valueBoxBounds (float cx, float cy, float r, const juce::String& title, const juce::String& text,
                                       int viewWidth, const ValueBoxStyle& style)
{
    const auto p = placeBox (cx, cy, r, title, text, viewWidth, style);
    // The height includes shadowDrop only when the style draws a shadow, so a repaint of these
    // bounds also covers the shadow's lower edge.
    return { p.x, p.top, p.width, boxHeight + (style.shadow ? shadowDrop : 0.0f) };
}

void drawValueBox (juce::Graphics& g, float cx, float cy, float r, const juce::String& title, const juce::String& text,
                   int viewWidth, const ValueBoxStyle& style)
{
    const auto p = placeBox (cx, cy, r, title, text, viewWidth, style);
    if (style.shadow)
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        // The shadow is painted first, at the box's size and shifted down, so the box then covers
        // all of it except its bottom strip.
        g.fillRoundedRectangle (p.x, p.top + shadowDrop, p.width, boxHeight, 6.0f);
    }
    g.setColour (juce::Colour (0xf0121214));
    g.fillRoundedRectangle (p.x, p.top, p.width, boxHeight, 6.0f);
    g.setColour (juce::Colour (0x40ffffff));
    // Inset by half a pixel so that the 1 px stroke falls on whole pixels. The width is clamped at
    // zero so that a zero-width box never gets a negative width.
    g.drawRoundedRectangle (p.x + 0.5f, p.top + 0.5f, juce::jmax (p.width - 1.0f, 0.0f), boxHeight - 1.0f, 6.0f, 1.0f);

    g.setColour (juce::Colour (0xffa9a9a4));
    qv::drawLine (g, valueBoxTitleFont (style), title, { p.x, p.top + 3.0f, p.width, 20.0f },
                  juce::Justification::centred);
    g.setColour (juce::Colour (0xfff2efe6));
    qv::drawLine (g, valueBoxTextFont (style), text, { p.x, p.top + 18.0f, p.width, 22.0f },
                  juce::Justification::centred);
}

juce::String describeJack (int jack, juce::String& description)
{
    struct JackText
    {
        const char* title;
        const char* description;
    };
    // UTF-8 throughout: middle dot, arrow, plus-minus, minus and proportional-to signs.
    static const JackText texts[] = {
        { "TOTAL", "In \xc2\xb7 normalled: MG triangle \xe2\x86\x92 MG/T.EXT knobs" },
        { "FREQ", "In \xc2\xb7 normalled: EG1 \xe2\x86\x92 EG1/EXT knob (1 V/oct)" },
        { "EXT SIGNAL IN", "In \xc2\xb7 audio into the HPF" },
        { "HPF CUTOFF FREQ", "In \xc2\xb7 normalled: EG2 \xe2\x86\x92 HPF EG2/EXT (2 oct/V)" },
        { "LPF CUTOFF FREQ", "In \xc2\xb7 normalled: EG2 \xe2\x86\x92 LPF EG2/EXT (2 oct/V)" },
        { "VCA INITIAL GAIN", "In \xc2\xb7 added to EG2 at the VCA" },
        { "SIGNAL OUT", "Out \xc2\xb7 after VOLUME" },
        { "PHONES", "Out \xc2\xb7 after VOLUME" },
        { "MG TRIANGLE", "Out \xc2\xb7 \xc2\xb1"
                         "2.5 V" },
        { "MG RECTANGLE", "Out \xc2\xb7 0 / +5 V" },
        { "EG1 OUT", "Out \xc2\xb7 0 \xe2\x86\x92 +5 V" },
        { "EG2 REV OUT", "Out \xc2\xb7 0 \xe2\x86\x92 \xe2\x88\x92"
                         "5 V" },
        { "VCO 2 CV IN", "In \xc2\xb7 Hz/V \xc2\xb7 normalled: VCO 1+2 CV" },
        { "VCO 1+2 CV IN", "In \xc2\xb7 Hz/V \xc2\xb7 normalled: keyboard CV" },
        { "KBD CV OUT", "Out \xc2\xb7 Hz/V, after portamento" },
        { "S/H CLOCK", "In \xc2\xb7 S-trig (samples when pulled low)" },
        { "EG1 REV OUT", "Out \xc2\xb7 +5 \xe2\x86\x92 0 V" },
        { "MVCA CONTROL", "In \xc2\xb7 0 to +5 V \xc2\xb7 normalled: EG1" },
        { "EG1 TRIG IN", "In \xc2\xb7 S-trig \xc2\xb7 normalled: trigger bus" },
        { "TRIG IN", "In \xc2\xb7 S-trig \xc2\xb7 replaces the keyboard trigger" },
        { "KBD TRIG OUT", "Out \xc2\xb7 S-trig (low while a key is held)" },
        { "S/H IN", "In \xc2\xb7 signal to sample" },
        { "S/H OUT", "Out" },
        { "MVCA IN", "In \xc2\xb7 signal" },
        { "MVCA OUT", "Out" },
        { "PINK NOISE", "Out \xc2\xb7 5 Vpp" },
        { "WHITE NOISE", "Out \xc2\xb7 5 Vpp" },
        { "CONTROL WHEEL", "Out \xc2\xb7 \xe2\x88\x92"
                           "5 to +5 V (pitch bend moves it)" },
        { "MOMENTARY SWITCH", "Out \xc2\xb7 S-trig (sustain pedal presses it)" },
        { "ESP SIGNAL IN", "In \xc2\xb7 normalled: plugin sidechain input" },
        { "ESP AMP OUT", "Out \xc2\xb7 preamp" },
        { "ESP BPF OUT", "Out \xc2\xb7 band pass" },
        { "ESP F\xe2\x88\x9dV CV OUT", "Out \xc2\xb7 pitch as Hz/V CV" },
        { "ESP ENV OUT", "Out \xc2\xb7 0 to +5 V" },
        { "ESP TRIG OUT", "Out \xc2\xb7 S-trig" },
    };
    // Keeps the table in step with numJacks: adding a jack without adding its text stops the
    // build.
    static_assert (sizeof (texts) / sizeof (texts[0]) == numJacks, "one text per jack");

    // Clears the description as well, so a caller reusing the same string never keeps the previous
    // jack's text.
    if (jack < 0 || jack >= numJacks)
    {
        description = {};
        return {};
    }
    // Read as UTF-8 so that the multi-byte signs in the table become single characters.
    description = juce::String (juce::CharPointer_UTF8 (texts[jack].description));
    return juce::String (juce::CharPointer_UTF8 (texts[jack].title));
}
