/*
 * Gives the editor its dark colours and its text faces. Requests for the default sans-serif or
 * "Helvetica Neue" get Inter, read from the system's font folders. lineWidth and drawLine cut
 * non-ASCII text into runs, so characters the face lacks are measured and drawn in the system's
 * sans-serif. drawAlertBox paints alert windows as a rounded box with a cut-out icon.
 * EditorTypefaceScope makes the shared look and feel JUCE's default while held, and clears the
 * typeface cache on each switch so earlier lookups are redone.
 */
#include "EditorLookAndFeel.h"

#include "PanelLayout.h"

#include <vector>

namespace qv
{
namespace
{
// Tries the paths in order and returns the first file that reads as non-empty data and makes a
// face; returns nullptr when none does.
juce::Typeface::Ptr loadFirstFontFile (std::initializer_list<const char*> paths)
{
    for (const char* path : paths)
    {
        juce::MemoryBlock data;
        if (juce::File (path).loadFileAsData (data) && data.getSize() > 0)
            if (auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()))
                return face;
    }
    return nullptr;
}

// A face lacks a character when it draws the character as it draws one no face has (a private
// use code point): its missing-glyph mark.
bool faceHasCharacter (juce::Typeface& face, juce::juce_wchar c)
{
    // Gives the outline of the first glyph the face maps the character to, as a path string, or an
    // empty string when no glyph comes back.
    const auto outline = [&face] (juce::juce_wchar ch)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (ch), glyphs, offsets);
        juce::Path path;
        if (glyphs.size() > 0)
            face.getOutlineForGlyph (glyphs.getFirst(), path);
        return path.toString();
    };
    const auto mark = outline (0xe000);
    // A face whose missing-glyph mark has no outline cannot be judged this way, so it counts as
    // having every character. Otherwise, a character drawn with the same outline as U+E000 counts
    // as missing.
    return mark.isEmpty() || outline (c) != mark;
}

struct TextRun
{
    juce::String text;
    juce::Font font;
};

// The text cut into runs that the font's face can draw and runs for the system's face.
std::vector<TextRun> splitByFace (const juce::Font& font, const juce::String& text)
{
    std::vector<TextRun> runs;
    auto face = font.getTypefacePtr();
    // Pure ASCII text, or a font with no face, stays one run in the given font, skipping the
    // per-character glyph lookups below.
    const bool ascii = [&text]
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (p.getAndAdvance() >= 128)
                return false;
        return true;
    }();
    if (face == nullptr || ascii)
        return { { text, font } };

    // The system's own sans-serif face of the same weight, asked of JUCE past this look and feel.
    const juce::Font systemRequest (juce::Font::getDefaultSansSerifFontName(), font.getHeight(), font.getStyleFlags());
    // getDefaultTypefaceForFont uses JUCE's own lookup rather than this class's
    // getTypefaceForFont, so the fallback is not Inter again. The height is set again on the font
    // made from that face.
    juce::Font systemFont (juce::Font::getDefaultTypefaceForFont (systemRequest));
    systemFont.setHeight (font.getHeight());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Characters below 128 always stay with the font's own face and are never checked.
        const bool own = c < 128 || faceHasCharacter (*face, c);
        const auto& runFont = own ? font : systemFont;
        // A run ends where the font changes. With a face lacking é, "Café au lait" gives the runs
        // "Caf", "é" and " au lait".
        if (runs.empty() || runs.back().font != runFont)
            runs.push_back ({ {}, runFont });
        runs.back().text += juce::String::charToString (c);
    }
    return runs;
}
} // namespace

// Sums each run's width, measured in that run's own font, matching how drawLine places the runs
// end to end.
float lineWidth (const juce::Font& font, const juce::String& text)
{
    float width = 0.0f;
    for (const auto& run : splitByFace (font, text))
        width += run.font.getStringWidthFloat (run.text);
    return width;
}

void drawLine (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification)
{
    const auto runs = splitByFace (font, text);
    // One run, or a line wider than the area, goes through drawText, which shortens it with an
    // ellipsis. Only mixed-face text that fits is laid out glyph by glyph.
    if (runs.size() == 1 || lineWidth (font, text) > area.getWidth())
    {
        g.setFont (font);
        g.drawText (text, area, justification, true);
        return;
    }
    // Runs are placed end to end from x 0, each after the widths of those before it, and the whole
    // line is then justified into the area as one block.
    juce::GlyphArrangement line;
    float x = 0.0f;
    for (const auto& run : runs)
    {
        line.addLineOfText (run.font, run.text, x, 0.0f);
        x += run.font.getStringWidthFloat (run.text);
    }
    line.justifyGlyphs (0, line.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                        justification);
    line.draw (g);
}

EditorLookAndFeel::EditorLookAndFeel()
{
    // dimText takes printInkDim from PanelLayout.h; the same few colours serve popup menus,
    // buttons, alert windows and text fields.
    const juce::Colour panel (0xff17171a), chosen (0xff3a3226), text (0xffe6e2d6), gold (0xffd8a85a),
        brightGold (0xffffd28a), dimText (printInkDim), field (0xff0e0e0f);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, chosen);
    setColour (juce::PopupMenu::highlightedTextColourId, brightGold);
    setColour (juce::PopupMenu::headerTextColourId, gold);
    setColour (juce::TextButton::buttonColourId, panel);
    setColour (juce::TextButton::buttonOnColourId, chosen);
    setColour (juce::TextButton::textColourOffId, dimText);
    setColour (juce::TextButton::textColourOnId, brightGold);
    setColour (juce::AlertWindow::backgroundColourId, panel);
    setColour (juce::AlertWindow::textColourId, text);
    setColour (juce::AlertWindow::outlineColourId, chosen);
    setColour (juce::TextEditor::backgroundColourId, field);
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::TextEditor::highlightColourId, chosen);
    setColour (juce::TextEditor::highlightedTextColourId, brightGold);
    setColour (juce::TextEditor::outlineColourId, chosen);
    setColour (juce::TextEditor::focusedOutlineColourId, gold);
    setColour (juce::CaretComponent::caretColourId, brightGold);
}

juce::Font EditorLookAndFeel::getPopupMenuFont() { return juce::Font (13.5f, juce::Font::plain); }

void EditorLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    // JUCE leaves a column this wide left of the text of a box with an icon, and starts the text
    // this far down.
    constexpr int iconColumnWidth = 80, textTop = 30, iconSize = 52;
    constexpr float cornerSize = 4.0f;

    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (1.0f), cornerSize, 2.0f);

    // Text starts 1 px in without an icon and at 81 px with one, to the right of the icon column.
    int textLeft = 1;
    if (const auto type = alert.getAlertType(); type != juce::MessageBoxIconType::NoIcon)
    {
        // The icon stands whole inside the box, level with the title, its sign cut out of it.
        const auto area = juce::Rectangle<float> ((float) (iconColumnWidth - iconSize) / 2.0f + 1.0f,
                                                  (float) textTop - 4.0f, (float) iconSize, (float) iconSize);
        // With these sizes the icon area is the 52 px square at x 15, y 26: centred in the 80 px
        // column and 4 px above the text top.
        juce::Path icon;
        juce::Colour colour;
        juce::String sign;
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                              area.getBottom());
            icon = icon.createPathWithRoundedCorners (4.0f);
            colour = juce::Colour (0xffd8703a);
            sign = "!";
        }
        else
        {
            icon.addEllipse (area);
            colour = juce::Colour (0xffd8a85a);
            sign = type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        }
        juce::GlyphArrangement glyph;
        // The warning sign sits in the lower 70% of the triangle, where the shape is wide enough
        // for it; the circle signs use the whole area. The sign's font is 0.7 of that height.
        const auto signArea = type == juce::MessageBoxIconType::WarningIcon
                                  ? area.withTrimmedTop (area.getHeight() * 0.3f)
                                  : area;
        glyph.addFittedText (juce::Font (signArea.getHeight() * 0.7f, juce::Font::bold), sign, signArea.getX(),
                             signArea.getY(), signArea.getWidth(), signArea.getHeight(), juce::Justification::centred,
                             1);
        // The sign's outline is added to the icon path, and even-odd filling turns it into a hole,
        // so the box colour shows through the sign.
        glyph.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);
        textLeft += iconColumnWidth;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text area ends above the button row and a further 20 px.
    textLayout.draw (g, juce::Rectangle<int> (textLeft, textTop, alert.getWidth() - 2,
                                              alert.getHeight() - getAlertWindowButtonHeight() - 20 - textTop)
                            .toFloat());
}

// Each weight is loaded on the first call and kept for the rest of the process, even when no file
// was found. The .otf path is tried before the .ttf one.
juce::Typeface::Ptr EditorLookAndFeel::interTypeface (bool bold)
{
    // Debian's fonts-inter; loaded once and kept for the process.
    static const juce::Typeface::Ptr regular = loadFirstFontFile (
        { "/usr/share/fonts/opentype/inter/Inter-Regular.otf", "/usr/share/fonts/truetype/inter/Inter-Regular.ttf" });
    static const juce::Typeface::Ptr boldFace = loadFirstFontFile (
        { "/usr/share/fonts/opentype/inter/Inter-Bold.otf", "/usr/share/fonts/truetype/inter/Inter-Bold.ttf" });
    return bold ? boldFace : regular;
}

juce::Typeface::Ptr EditorLookAndFeel::findInter (bool bold) { return interTypeface (bold); }

juce::Typeface::Ptr EditorLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    // Both names get Inter of the font's weight whenever that face loaded.
    if (name == juce::Font::getDefaultSansSerifFontName() || name == "Helvetica Neue")
    {
        if (auto face = findInter (font.isBold()))
            return face;
        // Linux has no "Helvetica Neue" and would draw no glyphs at all: without Inter the
        // value box falls back to JUCE's own sans-serif like all other editor text.
        juce::Font fallback (font);
        fallback.setTypefaceName (juce::Font::getDefaultSansSerifFontName());
        return juce::LookAndFeel_V4::getTypefaceForFont (fallback);
    }
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

EditorTypefaceScope::EditorTypefaceScope()
{
    // Installs only when another look and feel is the default, so a further scope neither installs
    // again nor clears the cache again.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &lookAndFeel.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
        // Faces looked up before (JUCE's own window draws first) are looked up again.
        juce::Typeface::clearTypefaceCache();
    }
}

EditorTypefaceScope::~EditorTypefaceScope()
{
    // The shared look and feel goes with its last holder, so it must stop being the default first.
    if (lookAndFeel.getReferenceCount() == 1 && &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}
} // namespace qv
