// The value box (placement, size, what it draws, in the editor's typeface and without it) and
// the 35 jack titles and descriptions.

#include "EditorLookAndFeel.h"
#include "SynthTables.h"
#include "ValueBox.h"

#include <gtest/gtest.h>

namespace
{
float luminance (juce::Colour c) { return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue(); }

juce::String describeJackTitle (int jack)
{
    juce::String description;
    return describeJack (jack, description);
}

juce::String describeJackDescription (int jack)
{
    juce::String description;
    describeJack (jack, description);
    return description;
}

const juce::Colour ground { 0xff3a5a3a }; // a green no part of the box uses

// What a box drew into a canvas of the view's size.
struct Drawn
{
    juce::Image canvas;
    juce::Rectangle<float> bounds;
};

Drawn drawBox (float cx, float cy, float r, const juce::String& title, const juce::String& text, int width = 400,
               int height = 300, const ValueBoxStyle& style = patchPanelValueBox)
{
    Drawn d { juce::Image (juce::Image::ARGB, width, height, true),
              valueBoxBounds (cx, cy, r, title, text, width, style) };
    d.canvas.clear (d.canvas.getBounds(), ground);
    juce::Graphics g (d.canvas);
    drawValueBox (g, cx, cy, r, title, text, width, style);
    return d;
}

// Pixels of a region that look like the given ink on the box's dark fill.
int inkPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Most of the way from the box colour to the ink, and of the ink's hue (grey-white).
            if (luminance (c) > 0.7f * luminance (ink) && std::abs (c.getRed() - c.getBlue()) < 30)
                ++n;
        }
    return n;
}

const juce::Colour titleColour { 0xffa9a9a4 };
const juce::Colour textColour { 0xfff2efe6 };

// Checks that the title and the text are drawn in their rows and colours, and nothing of them
// outside the box.
void expectTextDrawn (const Drawn& d)
{
    const auto box = d.bounds.getSmallestIntegerContainer();
    const int x = box.getX(), t = (int) d.bounds.getY(), w = box.getWidth();
    // Title row (t + 3 to t + 18): ink brighter than the edge, not as bright as the text.
    const int title = inkPixels (d.canvas, { x + 6, t + 5, w - 12, 12 }, titleColour);
    EXPECT_GT (title, 15);
    // Text row (t + 20 to t + 38): the bright text colour.
    const int text = inkPixels (d.canvas, { x + 6, t + 21, w - 12, 16 }, textColour);
    EXPECT_GT (text, 15);
    int brightest = 0;
    for (int yy = t + 21; yy < t + 37; ++yy)
        for (int xx = x + 6; xx < x + w - 6; ++xx)
            brightest = juce::jmax (brightest, (int) d.canvas.getPixelAt (xx, yy).getRed());
    EXPECT_GT (brightest, 215); // text colour 0xf2, not just the grey title colour 0xa9
    // Outside the box only the ground and the shadow below it.
    for (int yy = 0; yy < d.canvas.getHeight(); ++yy)
        for (int xx = 0; xx < d.canvas.getWidth(); ++xx)
            if (! box.expanded (1).contains (xx, yy))
            {
                ASSERT_EQ (ground, d.canvas.getPixelAt (xx, yy)) << xx << ", " << yy;
            }
}

// The editor holds a typeface scope; so do the tests that draw text.
class ValueBox : public ::testing::Test
{
protected:
    qv::EditorTypefaceScope typeface;
};

TEST_F (ValueBox, DrawsTitleAndTextInTheirColoursInsideTheBox)
{
    expectTextDrawn (drawBox (200.0f, 200.0f, 25.7f, "CUTOFF", "1.23 kHz"));
    expectTextDrawn (drawBox (200.0f, 200.0f, 21.5f, describeJackTitle (32), describeJackDescription (32)));
    expectTextDrawn (drawBox (200.0f, 200.0f, 25.7f, "VOICES", "12", 400, 300, extPanelValueBox));
}

TEST_F (ValueBox, EditorTextIsSetInInterWhereItIsInstalled)
{
    if (qv::EditorLookAndFeel::interTypeface (false) == nullptr
        || qv::EditorLookAndFeel::interTypeface (true) == nullptr)
        GTEST_SKIP() << "Inter (fonts-inter) is not installed; the fallback is tested on its own";
    for (const auto& font : { valueBoxTitleFont(), valueBoxTextFont(), valueBoxTitleFont (extPanelValueBox),
                              valueBoxTextFont (extPanelValueBox), juce::Font (14.0f) })
    {
        SCOPED_TRACE (font.getTypefaceName());
        EXPECT_EQ (juce::String ("Inter"), font.getTypefacePtr()->getName());
    }
    EXPECT_EQ (juce::String ("Bold"), valueBoxTitleFont().getTypefacePtr()->getStyle());
    EXPECT_EQ (juce::String ("Regular"), valueBoxTextFont().getTypefacePtr()->getStyle());
}

TEST (ValueBoxTypeface, ScopeEndsWithItsLastHolder)
{
    auto& before = juce::LookAndFeel::getDefaultLookAndFeel();
    {
        qv::EditorTypefaceScope outer;
        auto* editorLook = &juce::LookAndFeel::getDefaultLookAndFeel();
        EXPECT_NE (&before, editorLook);
        EXPECT_NE (nullptr, dynamic_cast<qv::EditorLookAndFeel*> (editorLook));
        {
            qv::EditorTypefaceScope inner;
            EXPECT_EQ (editorLook, &juce::LookAndFeel::getDefaultLookAndFeel());
        }
        EXPECT_EQ (editorLook, &juce::LookAndFeel::getDefaultLookAndFeel());
    }
    EXPECT_EQ (nullptr, dynamic_cast<qv::EditorLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()));
}

// The editor's look and feel on a machine without Inter.
struct NoInterLookAndFeel : qv::EditorLookAndFeel
{
    juce::Typeface::Ptr findInter (bool) override { return nullptr; }
};

TEST (ValueBoxTypeface, WithoutInterTheBoxStillDrawsItsText)
{
    NoInterLookAndFeel lookAndFeel;
    auto& previous = juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Typeface::clearTypefaceCache();

    // "Helvetica Neue" is no Linux font: it must come out in JUCE's own sans-serif.
    const auto face = valueBoxTextFont().getTypefacePtr();
    EXPECT_EQ (juce::Font (13.5f).getTypefacePtr()->getName(), face->getName());
    EXPECT_GT (valueBoxTitleFont().getStringWidthFloat ("CUTOFF"), 20.0f);
    expectTextDrawn (drawBox (200.0f, 200.0f, 25.7f, "CUTOFF", "1.23 kHz"));

    juce::LookAndFeel::setDefaultLookAndFeel (&previous);
    juce::Typeface::clearTypefaceCache();
}

// ---------------------------------------------------------------------------------------------
// Placement and size

TEST_F (ValueBox, WidthFollowsTheWiderTextPlus22AndHeightIs40)
{
    struct Case
    {
        const char* title;
        const char* text;
    };
    for (const auto& c :
         { Case { "A", "a much longer value text" }, Case { "A MUCH LONGER TITLE", "1" }, Case { "", "" } })
    {
        SCOPED_TRACE (c.title);
        for (const auto* style : { &patchPanelValueBox, &extPanelValueBox })
        {
            const float expected = juce::jmax (valueBoxTitleFont (*style).getStringWidthFloat (c.title),
                                               valueBoxTextFont (*style).getStringWidthFloat (c.text))
                                   + 22.0f;
            const auto b = valueBoxBounds (300.0f, 300.0f, 20.0f, c.title, c.text, 800, *style);
            EXPECT_FLOAT_EQ (expected, b.getWidth());
            EXPECT_FLOAT_EQ (style->shadow ? 43.0f : 40.0f, b.getHeight()); // the shadow drops 3 px
        }
    }
    // The longer of the two decides, so a longer text widens the box by its extra width.
    const auto narrow = valueBoxBounds (300.0f, 300.0f, 20.0f, "T", "1.0", 800);
    const auto wide = valueBoxBounds (300.0f, 300.0f, 20.0f, "T", "1.0 and more", 800);
    EXPECT_NEAR (valueBoxTextFont().getStringWidthFloat ("1.0 and more")
                     - valueBoxTextFont().getStringWidthFloat ("1.0"),
                 wide.getWidth() - narrow.getWidth(), 0.01f);
    EXPECT_GT (wide.getWidth(), narrow.getWidth() + 20.0f);
}

TEST_F (ValueBox, StandsAboveThePointBelowItNearTheTopAndInsideTheSides)
{
    const juce::String title ("RESONANCE"), text ("0.50");
    const float w = valueBoxBounds (0.0f, 500.0f, 0.0f, title, text, 5000).getWidth();
    struct Case
    {
        const char* what;
        float cx, cy, r;
        int viewWidth;
        const ValueBoxStyle* style;
        float x, top;
    };
    const Case cases[] = {
        { "centred above", 300.0f, 200.0f, 25.7f, 1692, &patchPanelValueBox, 300.0f - w / 2.0f,
          200.0f - 51.4f - 46.0f },
        { "top exactly 4 stays above", 300.0f, 50.0f, 0.0f, 1692, &patchPanelValueBox, 300.0f - w / 2.0f, 4.0f },
        { "near the top goes below", 300.0f, 100.0f, 25.7f, 1692, &patchPanelValueBox, 300.0f - w / 2.0f,
          100.0f + 25.7f + 10.0f },
        { "below on the extensions panel", 300.0f, 100.0f, 25.7f, 1692, &extPanelValueBox, 300.0f - w / 2.0f,
          100.0f + 25.7f + 12.0f },
        { "left edge", 10.0f, 300.0f, 21.5f, 1692, &patchPanelValueBox, 4.0f, 300.0f - 43.0f - 46.0f },
        { "right edge", 1690.0f, 300.0f, 21.5f, 1692, &patchPanelValueBox, 1692.0f - w - 4.0f, 300.0f - 43.0f - 46.0f },
        { "wider than the view", 20.0f, 300.0f, 21.5f, 40, &patchPanelValueBox, 4.0f, 300.0f - 43.0f - 46.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto b = valueBoxBounds (c.cx, c.cy, c.r, title, text, c.viewWidth, *c.style);
        EXPECT_NEAR (c.x, b.getX(), 1.0e-3f);
        EXPECT_NEAR (c.top, b.getY(), 1.0e-3f);
    }
}

TEST_F (ValueBox, DrawsWhereItsBoundsSayWithTheShadowOnlyOnThePatchPanel)
{
    for (const auto* style : { &patchPanelValueBox, &extPanelValueBox })
    {
        SCOPED_TRACE (style->shadow);
        // Near the right edge and the top, so the box is pushed inside and goes below the point.
        const auto d = drawBox (380.0f, 30.0f, 20.0f, "EG1 OUT", "Out", 400, 300, *style);
        const auto b = d.bounds;
        EXPECT_NEAR (400.0f - 4.0f, b.getRight(), 1.0e-3f);
        EXPECT_NEAR (30.0f + 20.0f + style->gapBelow, b.getY(), 1.0e-3f);
        // The fill: dark inside, the ground just outside the left and top edges.
        const int midY = (int) (b.getY() + 20.0f), midX = (int) b.getCentreX();
        EXPECT_LT (luminance (d.canvas.getPixelAt ((int) b.getX() + 3, midY)), 30.0f);
        EXPECT_EQ (ground, d.canvas.getPixelAt ((int) b.getX() - 2, midY));
        EXPECT_EQ (ground, d.canvas.getPixelAt (midX, (int) b.getY() - 2));
        // Just below the box: the shadow darkens the ground on the patch panel only.
        const auto below = d.canvas.getPixelAt (midX, (int) (b.getY() + 41.5f));
        if (style->shadow)
            EXPECT_LT (luminance (below), luminance (ground) * 0.8f);
        else
            EXPECT_EQ (ground, below);
        EXPECT_EQ (ground, d.canvas.getPixelAt (midX, (int) (b.getY() + 45.0f)));
    }
}

// ---------------------------------------------------------------------------------------------
// Jack texts

struct JackText
{
    int jack;
    const char* title;
    const char* description;
};

const JackText jackTexts[] = {
    { 0, u8"TOTAL", u8"In · normalled: MG triangle → MG/T.EXT knobs" },
    { 1, u8"FREQ", u8"In · normalled: EG1 → EG1/EXT knob (1 V/oct)" },
    { 2, u8"EXT SIGNAL IN", u8"In · audio into the HPF" },
    { 3, u8"HPF CUTOFF FREQ", u8"In · normalled: EG2 → HPF EG2/EXT (2 oct/V)" },
    { 4, u8"LPF CUTOFF FREQ", u8"In · normalled: EG2 → LPF EG2/EXT (2 oct/V)" },
    { 5, u8"VCA INITIAL GAIN", u8"In · added to EG2 at the VCA" },
    { 6, u8"SIGNAL OUT", u8"Out · after VOLUME" },
    { 7, u8"PHONES", u8"Out · after VOLUME" },
    { 8, u8"MG TRIANGLE", u8"Out · ±2.5 V" },
    { 9, u8"MG RECTANGLE", u8"Out · 0 / +5 V" },
    { 10, u8"EG1 OUT", u8"Out · 0 → +5 V" },
    { 11, u8"EG2 REV OUT", u8"Out · 0 → −5 V" },
    { 12, u8"VCO 2 CV IN", u8"In · Hz/V · normalled: VCO 1+2 CV" },
    { 13, u8"VCO 1+2 CV IN", u8"In · Hz/V · normalled: keyboard CV" },
    { 14, u8"KBD CV OUT", u8"Out · Hz/V, after portamento" },
    { 15, u8"S/H CLOCK", u8"In · S-trig (samples when pulled low)" },
    { 16, u8"EG1 REV OUT", u8"Out · +5 → 0 V" },
    { 17, u8"MVCA CONTROL", u8"In · 0 to +5 V · normalled: EG1" },
    { 18, u8"EG1 TRIG IN", u8"In · S-trig · normalled: trigger bus" },
    { 19, u8"TRIG IN", u8"In · S-trig · replaces the keyboard trigger" },
    { 20, u8"KBD TRIG OUT", u8"Out · S-trig (low while a key is held)" },
    { 21, u8"S/H IN", u8"In · signal to sample" },
    { 22, u8"S/H OUT", u8"Out" },
    { 23, u8"MVCA IN", u8"In · signal" },
    { 24, u8"MVCA OUT", u8"Out" },
    { 25, u8"PINK NOISE", u8"Out · 5 Vpp" },
    { 26, u8"WHITE NOISE", u8"Out · 5 Vpp" },
    { 27, u8"CONTROL WHEEL", u8"Out · −5 to +5 V (pitch bend moves it)" },
    { 28, u8"MOMENTARY SWITCH", u8"Out · S-trig (sustain pedal presses it)" },
    { 29, u8"ESP SIGNAL IN", u8"In · normalled: plugin sidechain input" },
    { 30, u8"ESP AMP OUT", u8"Out · preamp" },
    { 31, u8"ESP BPF OUT", u8"Out · band pass" },
    { 32, u8"ESP F∝V CV OUT", u8"Out · pitch as Hz/V CV" },
    { 33, u8"ESP ENV OUT", u8"Out · 0 to +5 V" },
    { 34, u8"ESP TRIG OUT", u8"Out · S-trig" },
};

TEST (JackTexts, EveryJackHasItsTitleAndDescription)
{
    ASSERT_EQ (numJacks, (int) std::size (jackTexts));
    for (const auto& row : jackTexts)
    {
        SCOPED_TRACE (row.jack);
        juce::String description ("stale");
        const auto title = describeJack (row.jack, description);
        EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (row.title)), title);
        EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (row.description)), description);
    }
}

TEST (JackTexts, NonAsciiCharactersStayIntact)
{
    juce::String description;
    const auto title = describeJack (32, description);
    EXPECT_EQ (14, title.length());
    EXPECT_EQ ((juce::juce_wchar) 0x221d, title[5]); // proportional to
    describeJack (27, description);
    EXPECT_EQ ((juce::juce_wchar) 0x2212, description[6]); // minus sign, not a hyphen
    describeJack (8, description);
    EXPECT_EQ ((juce::juce_wchar) 0x00b1, description[6]); // plus-minus
    describeJack (0, description);
    EXPECT_EQ ((juce::juce_wchar) 0x00b7, description[3]);                    // middle dot
    EXPECT_TRUE (description.contains (juce::String::charToString (0x2192))); // arrow
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 ("In \xc2\xb7 normalled: MG triangle \xe2\x86\x92 MG/T.EXT knobs"))
                   .toUTF8()
                   .sizeInBytes(),
               description.toUTF8().sizeInBytes());
}

TEST (JackTexts, NumbersOutsideTheTableGiveEmptyTexts)
{
    for (int jack : { -1, 35, 1000 })
    {
        juce::String description ("stale");
        EXPECT_TRUE (describeJack (jack, description).isEmpty()) << jack;
        EXPECT_TRUE (description.isEmpty()) << jack;
    }
}
} // namespace

namespace
{
// One character drawn large in the value box's title font, through the editor's line drawing.
juce::Image drawCharacter (juce::juce_wchar c)
{
    juce::Image canvas (juce::Image::ARGB, 80, 80, true);
    juce::Graphics g (canvas);
    g.setColour (juce::Colours::white);
    qv::drawLine (g, valueBoxTitleFont().withHeight (60.0f), "A" + juce::String::charToString (c),
                  { 0.0f, 0.0f, 80.0f, 80.0f }, juce::Justification::centredLeft);
    return canvas;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (ValueBoxText, CharactersTheTypefaceLacksAreNotDrawnAsMissingGlyphs)
{
    qv::EditorTypefaceScope scope;
    if (qv::EditorLookAndFeel::interTypeface (true) == nullptr)
        GTEST_SKIP() << "Inter is not installed";

    // Inter draws a private-use code point as its missing-glyph box; the proportional-to sign of
    // "ESP F∝V CV OUT" (which Inter lacks) and the minus, arrow and plus-minus signs of the jack
    // texts must each come out as a glyph of their own.
    const auto missing = drawCharacter (0xe000);
    for (juce::juce_wchar c : { (juce::juce_wchar) 0x221d, (juce::juce_wchar) 0x2212, (juce::juce_wchar) 0x2192,
                                (juce::juce_wchar) 0x00b1, (juce::juce_wchar) 0x00b7 })
        EXPECT_FALSE (samePixels (drawCharacter (c), missing)) << std::hex << (int) c;

    // Text the face has is laid out exactly as a plain drawText would.
    EXPECT_FLOAT_EQ (qv::lineWidth (valueBoxTitleFont(), "ESP AMP OUT"),
                     valueBoxTitleFont().getStringWidthFloat ("ESP AMP OUT"));
    EXPECT_GT (qv::lineWidth (valueBoxTitleFont(), juce::String (juce::CharPointer_UTF8 ("ESP F\xe2\x88\x9dV CV OUT"))),
               qv::lineWidth (valueBoxTitleFont(), "ESP FV CV OUT"));
}
