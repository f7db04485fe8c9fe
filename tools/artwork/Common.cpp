#include "Art.h"

#include <cmath>

namespace art
{
namespace
{
juce::Typeface::Ptr typefaces[5];

juce::Typeface::Ptr loadTypeface (const char* path)
{
    juce::MemoryBlock data;
    if (! juce::File (path).loadFileAsData (data) || data.getSize() == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}
} // namespace

bool loadFonts()
{
    // Inter, from Debian's "fonts-inter": a clean grotesque that reads like panel printing.
    const char* files[5] = { "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                             "/usr/share/fonts/opentype/inter/Inter-Medium.otf",
                             "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
                             "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
                             "/usr/share/fonts/opentype/inter/Inter-ExtraBold.otf" };
    for (int i = 0; i < 5; ++i)
    {
        typefaces[i] = loadTypeface (files[i]);
        if (typefaces[i] == nullptr)
            return false;
    }
    return true;
}

juce::Font font (Weight weight, float height, float tracking)
{
    juce::Font f (typefaces[(int) weight]);
    f.setHeight (height);
    f.setExtraKerningFactor (tracking);
    return f;
}

float textWidth (const juce::String& text, const juce::Font& f)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (f, text, 0.0f, 0.0f);
    return ga.getBoundingBox (0, -1, true).getRight();
}

float capHeight (const juce::Font& f)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (f, "H", 0.0f, 0.0f);
    return -ga.getBoundingBox (0, -1, false).getY();
}

void printText (juce::Graphics& g, const juce::String& text, const juce::Font& f, float x, float y,
                float hAnchor, juce::Colour c)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (f, text, 0.0f, 0.0f);
    const auto bounds = ga.getBoundingBox (0, -1, true);
    // The advance-based width keeps the tracking of the last letter out of the centring.
    const float w = bounds.getRight() - f.getExtraKerningFactor() * f.getHeight();
    const float baseline = y + capHeight (f) * 0.5f;
    ga.moveRangeOfGlyphs (0, -1, x - w * hAnchor, baseline);
    g.setColour (c);
    ga.draw (g);
}

void blur (juce::Image& image, float radius)
{
    // Separable Gaussian over all four (premultiplied) channels.
    const int w = image.getWidth(), h = image.getHeight();
    const int n = (int) std::ceil (radius * 2.5f);
    std::vector<float> kernel ((size_t) (2 * n + 1));
    float sum = 0.0f;
    for (int i = -n; i <= n; ++i)
        sum += kernel[(size_t) (i + n)] = std::exp (-(float) (i * i) / (2.0f * radius * radius));
    for (auto& k : kernel)
        k /= sum;

    std::vector<float> buf ((size_t) (w * h * 4)), tmp ((size_t) (w * h * 4));
    {
        juce::Image::BitmapData bd (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto p = bd.getPixelColour (x, y);
                float* d = &buf[(size_t) ((y * w + x) * 4)];
                const float a = p.getFloatAlpha();
                d[0] = a;
                d[1] = p.getFloatRed() * a;
                d[2] = p.getFloatGreen() * a;
                d[3] = p.getFloatBlue() * a;
            }
    }
    auto pass = [&] (const std::vector<float>& src, std::vector<float>& dst, bool horizontal)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                float acc[4] = { 0, 0, 0, 0 };
                for (int i = -n; i <= n; ++i)
                {
                    const int sx = horizontal ? x + i : x, sy = horizontal ? y : y + i;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                        continue;
                    const float k = kernel[(size_t) (i + n)];
                    const float* s = &src[(size_t) ((sy * w + sx) * 4)];
                    for (int c = 0; c < 4; ++c)
                        acc[c] += s[c] * k;
                }
                float* d = &dst[(size_t) ((y * w + x) * 4)];
                for (int c = 0; c < 4; ++c)
                    d[c] = acc[c];
            }
    };
    pass (buf, tmp, true);
    pass (tmp, buf, false);

    juce::Image::BitmapData bd (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float* s = &buf[(size_t) ((y * w + x) * 4)];
            const float a = s[0];
            if (a <= 1.0e-5f)
            {
                bd.setPixelColour (x, y, juce::Colours::transparentBlack);
                continue;
            }
            bd.setPixelColour (x, y, juce::Colour::fromFloatRGBA (s[1] / a, s[2] / a, s[3] / a, a));
        }
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

// An ellipse of a horizontal circle of radius r at height h above the pivot.
juce::Rectangle<float> disc (juce::Point<float> pivot, float r, float h, float squash, float sinT)
{
    const float cy = pivot.y - h * sinT;
    return { pivot.x - r, cy - r * squash, 2.0f * r, 2.0f * r * squash };
}

// The outline of a vertical cylinder (or cone frustum) from height h0 with radius r0 to height
// h1 with radius r1: the two ellipses and the band between their silhouettes.
juce::Path cylinder (juce::Point<float> pivot, float r0, float h0, float r1, float h1, float squash, float sinT)
{
    juce::Path p;
    p.addEllipse (disc (pivot, r0, h0, squash, sinT));
    p.addEllipse (disc (pivot, r1, h1, squash, sinT));
    const float y0 = pivot.y - h0 * sinT, y1 = pivot.y - h1 * sinT;
    juce::Path band;
    band.startNewSubPath (pivot.x - r0, y0);
    band.lineTo (pivot.x - r1, y1);
    band.lineTo (pivot.x + r1, y1);
    band.lineTo (pivot.x + r0, y0);
    band.closeSubPath();
    p.addPath (band);
    p.setUsingNonZeroWinding (true);
    return p;
}

// A horizontal gradient across a cylinder's side, lit from the left.
juce::ColourGradient sideGradient (float left, float right, float y, juce::Colour lit, juce::Colour mid, juce::Colour shade)
{
    juce::ColourGradient cg (lit.darker (0.35f), left, y, shade, right, y, false);
    cg.addColour (0.22, lit);
    cg.addColour (0.45, mid);
    cg.addColour (0.85, shade.brighter (0.15f));
    return cg;
}

// ---------------------------------------------------------------------------------------------
// Panel pieces

void fillPanelBackground (juce::Graphics& g, juce::uint32 seed)
{
    const float w = (float) panelWidth, h = (float) panelHeight;
    // Satin-black anodised face: a faint vertical sheen, lighter towards the upper left.
    juce::ColourGradient face (juce::Colour (0xff242528), 0.0f, 0.0f, juce::Colour (0xff1b1c1e), w * 0.6f, h, false);
    face.addColour (0.5, juce::Colour (0xff202123));
    g.setGradientFill (face);
    g.fillAll();

    // Fine horizontal brushing: thin streaks of slightly varying brightness.
    Noise noise (seed);
    for (int y = 0; y < panelHeight; ++y)
    {
        const float v = noise.next();
        if (std::abs (v) < 0.55f)
            continue;
        g.setColour (v > 0 ? juce::Colours::white.withAlpha (0.011f) : juce::Colours::black.withAlpha (0.02f));
        float x = 0.0f;
        while (x < w)
        {
            const float len = 120.0f + 600.0f * (0.5f + 0.5f * noise.next());
            if (noise.next() > -0.2f)
                g.fillRect (x, (float) y, len, 1.0f);
            x += len + 80.0f * (0.5f + 0.5f * noise.next());
        }
    }

    // Edges blend into the bars above and below: a soft dark rim.
    juce::ColourGradient top (juce::Colours::black.withAlpha (0.45f), 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, 10.0f, false);
    g.setGradientFill (top);
    g.fillRect (0.0f, 0.0f, w, 10.0f);
    juce::ColourGradient bottom (juce::Colours::transparentBlack, 0.0f, h - 8.0f, colours::panelEdge.withAlpha (0.8f), 0.0f, h, false);
    g.setGradientFill (bottom);
    g.fillRect (0.0f, h - 8.0f, w, 8.0f);
    // A thin bright chamfer along the top edge, where the light catches the panel.
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRect (0.0f, 10.0f, w, 1.0f);
}

void drawContactShadow (juce::Graphics& g, juce::Point<float> foot, float radius, float heightPx,
                        float alpha, float softness)
{
    // The silhouette swept from the foot to the top's shadow, taken as one ellipse halfway along,
    // fading out over its edge. It is built of flat steps, faint enough not to show as rings on
    // the dark panel, which keep the image far smaller than a smooth gradient would.
    const auto reach = shadowOf (heightPx);
    const auto centre = foot + reach * 0.5f;
    const float outer = radius + reach.getDistanceFromOrigin() * 0.5f + softness;
    const int steps = juce::jlimit (3, 12, (int) std::ceil (2.0f * softness / 1.5f));
    float covered = 0.0f; // the darkening reached so far, from the outside in
    for (int i = 0; i < steps; ++i)
    {
        const float t = ((float) i + 0.5f) / (float) steps;          // 0 at the outer edge
        const float target = alpha * t * t * (3.0f - 2.0f * t);     // smoothstep towards the middle
        const float a = (target - covered) / (1.0f - covered);
        covered = target;
        const float r = outer - 2.0f * softness * (float) i / (float) steps;
        g.setColour (juce::Colours::black.withAlpha (a));
        g.fillEllipse (centre.x - r, centre.y - r * cosThetaF, 2.0f * r, 2.0f * r * cosThetaF);
    }
}

void drawKnobSocket (juce::Graphics& g, juce::Point<float> pivot, float radius)
{
    // A recessed well a little smaller than the knob's radius, its upper left rim catching the
    // light. Over it and round it lies the knob's own shadow, soft and long enough to reach past
    // the bottom of the knob's frame, so that the well's far side shows in shadow too.
    const float r = radius * 0.95f, ry = r * cosThetaF;
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillEllipse (pivot.x - r - 2.0f, pivot.y - ry - 2.5f, 2 * r + 2.5f, 2 * ry + 2.5f);
    juce::ColourGradient well (juce::Colour (0xff040405), pivot.x - r * 0.7f, pivot.y - ry * 0.7f,
                               juce::Colour (0xff131315), pivot.x + r * 0.7f, pivot.y + ry * 0.7f, false);
    g.setGradientFill (well);
    g.fillEllipse (pivot.x - r, pivot.y - ry, 2 * r, 2 * ry);
    drawContactShadow (g, pivot, radius * 0.9f, knobCapHeight * radius, 0.55f, 0.15f * radius);
}

float printScale = 1.0f;

namespace
{
// Distances of the printed scale from a knob's pivot, in image pixels.
constexpr float tickInner = 0.0f, tickOuter = 7.5f, tickMinor = 4.5f, figureGap = 4.0f;

float figureRadius (float r, float angle, float tw, float ch)
{
    // The figure's box keeps the gap: push its centre out by half the box along the radius.
    const float a = juce::degreesToRadians (angle);
    return r + tickOuter + figureGap + std::abs (std::sin (a)) * tw * 0.5f + std::abs (std::cos (a)) * ch * 0.5f;
}

juce::Font figureFont (float r) { return font (Weight::semiBold, (r > 60.0f ? 21.0f : 19.5f) * printScale); }
juce::Font captionFont (float r) { return font (Weight::bold, (r > 60.0f ? 23.0f : 22.0f) * printScale, 0.06f); }
} // namespace

void drawScale (juce::Graphics& g, juce::Point<float> pivot, float r, float angleMin, float angleMax,
                const juce::StringArray& marks, bool numbered)
{
    const int n = marks.size();
    const auto ff = figureFont (r);
    const float ch = capHeight (ff);
    for (int i = 0; i < n; ++i)
    {
        const float t = n > 1 ? (float) i / (float) (n - 1) : 0.0f;
        const float a = angleMin + (angleMax - angleMin) * t;
        const bool major = ! marks[i].isEmpty();
        const auto p1 = onDial (pivot, r + tickInner, a, cosThetaF);
        const auto p2 = onDial (pivot, r + (major ? tickOuter : tickMinor), a, cosThetaF);
        g.setColour (colours::printDim);
        g.drawLine ({ p1, p2 }, major ? 2.6f : 1.8f);
        if (numbered && major)
        {
            const float tw = textWidth (marks[i], ff);
            const auto p = onDial (pivot, figureRadius (r, a, tw, ch), a, cosThetaF);
            printText (g, marks[i], ff, p.x, p.y, 0.5f, colours::printDim);
        }
    }
}

void drawKnobCaption (juce::Graphics& g, juce::Point<float> pivot, float r, const juce::String& text, bool hasLowFigures)
{
    const auto cf = captionFont (r);
    const float ch = capHeight (cf);
    float top = pivot.y + r * cosThetaF + 8.0f;
    if (hasLowFigures)
    {
        // Below the lowest figures ("0" and "10" at -150 and +150 degrees).
        const auto ff = figureFont (r);
        const float fch = capHeight (ff);
        const float fr = figureRadius (r, 150.0f, textWidth ("10", ff), fch);
        top = std::max (top, pivot.y + fr * std::cos (juce::degreesToRadians (30.0f)) * cosThetaF + fch * 0.5f + 3.0f);
    }
    printText (g, text.toUpperCase(), cf, pivot.x, top + ch * 0.5f, 0.5f, colours::print);
}

void drawPositionLabels (juce::Graphics& g, juce::Point<float> pivot, float r, float angleMin,
                         float angleMax, const juce::StringArray& labels, float fontHeight)
{
    const int n = labels.size();
    const auto f = font (Weight::semiBold, fontHeight);
    const float ch = capHeight (f);
    const float lineGap = ch + 6.0f;
    for (int i = 0; i < n; ++i)
    {
        const float a = n > 1 ? angleMin + (angleMax - angleMin) * (float) i / (float) (n - 1) : 0.0f;
        const auto p1 = onDial (pivot, r + tickInner, a, cosThetaF);
        const auto p2 = onDial (pivot, r + tickOuter + 2.0f, a, cosThetaF);
        g.setColour (colours::print);
        g.drawLine ({ p1, p2 }, 2.8f);
        // A long label with a bracketed part goes on two lines: "Rev 1" over "(Early)", "Thru" over
        // "+ Patch".
        juce::StringArray lines;
        const int bracket = labels[i].indexOf (" (");
        const int plus = labels[i].indexOf (" + ");
        if (bracket > 0)
            lines.addArray ({ labels[i].substring (0, bracket), labels[i].substring (bracket + 1) });
        else if (plus > 0)
            lines.addArray ({ labels[i].substring (0, plus), labels[i].substring (plus + 1) });
        else
            lines.add (labels[i]);
        float tw = 0.0f;
        for (auto& l : lines)
            tw = std::max (tw, textWidth (l, f));
        const float boxH = ch + lineGap * (float) (lines.size() - 1);
        // The label's near edge sits at the end of its mark: labels left of the top extend to the
        // left, those right of it to the right, the top one is centred.
        const float ar = juce::degreesToRadians (a);
        const float side = juce::jlimit (-1.0f, 1.0f, std::sin (ar) * 4.0f);
        const auto p = onDial (pivot, r + tickOuter + 6.0f, a, cosThetaF);
        const float cx = p.x + side * tw * 0.5f;
        const float cy = p.y - std::cos (ar) * (boxH * 0.5f + 2.0f);
        for (int l = 0; l < lines.size(); ++l)
            printText (g, lines[l], f, cx, cy - boxH * 0.5f + ch * 0.5f + lineGap * (float) l, 0.5f, colours::print);
    }
}

void drawUnlitLed (juce::Graphics& g, juce::Point<float> c)
{
    // A chrome bezel with a dark red lens in it, standing two units (4 px) proud of the panel.
    drawContactShadow (g, c, 17.0f, 10.0f, 0.55f, 3.0f);
    juce::ColourGradient bezel (juce::Colour (0xffc9c9c6), c.x - 12.0f, c.y - 14.0f, juce::Colour (0xff3a3a3c), c.x + 12.0f, c.y + 14.0f, false);
    g.setGradientFill (bezel);
    g.fillEllipse (c.x - 17.0f, c.y - 17.0f, 34.0f, 34.0f);
    g.setColour (juce::Colour (0xff101011));
    g.fillEllipse (c.x - 13.0f, c.y - 13.0f, 26.0f, 26.0f);
    juce::ColourGradient lens (juce::Colour (0xff5a1410), c.x - 4.0f, c.y - 5.0f, juce::Colour (0xff240706), c.x + 8.0f, c.y + 9.0f, true);
    g.setGradientFill (lens);
    g.fillEllipse (c.x - 11.0f, c.y - 11.0f, 22.0f, 22.0f);
    g.setColour (juce::Colours::white.withAlpha (0.28f));
    g.fillEllipse (c.x - 6.5f, c.y - 7.5f, 6.0f, 4.0f);
}

void drawSectionFrame (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, float inset)
{
    const auto titleFont = font (Weight::bold, 30.0f, 0.08f);
    const float ch = capHeight (titleFont);
    const float tw = title.isEmpty() ? 0.0f : textWidth (title, titleFont) - 0.08f * 30.0f;
    juce::Path frame;
    frame.addRoundedRectangle (area, 14.0f);
    g.saveState();
    if (tw > 0.0f)
        g.excludeClipRegion (juce::Rectangle<float> (area.getX() + inset - 12.0f, area.getY() - ch, tw + 24.0f, ch * 2.0f).toNearestInt());
    g.setColour (colours::printLine);
    g.strokePath (frame, juce::PathStrokeType (2.6f));
    g.restoreState();
    if (tw > 0.0f)
        printText (g, title, titleFont, area.getX() + inset, area.getY(), 0.0f, colours::accent);
}

void drawScrew (juce::Graphics& g, juce::Point<float> c, float angleDeg)
{
    const float r = 13.0f;
    drawContactShadow (g, c, r, 5.0f, 0.5f, 2.5f);
    juce::ColourGradient head (juce::Colour (0xff9a9a98), c.x - r * 0.6f, c.y - r * 0.7f, juce::Colour (0xff2c2c2e), c.x + r * 0.7f, c.y + r * 0.8f, false);
    g.setGradientFill (head);
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    const float a = juce::degreesToRadians (angleDeg);
    g.setColour (juce::Colour (0xff141415));
    for (int i = 0; i < 2; ++i)
    {
        const float b = a + (float) i * juce::MathConstants<float>::halfPi;
        const juce::Point<float> d (std::cos (b) * r * 0.72f, std::sin (b) * r * 0.72f);
        g.drawLine ({ c - d, c + d }, 3.2f);
    }
}

// ---------------------------------------------------------------------------------------------
// Keys

const std::vector<KeyExtent>& keyExtents()
{
    static const std::vector<KeyExtent> keys {
        { 0, false, 356.4f, 488.9f },   { 1, true, 430.6f, 515.9f },    { 2, false, 489.7f, 622.1f },
        { 3, true, 595.9f, 681.2f },    { 4, false, 622.9f, 755.4f },   { 5, false, 756.2f, 888.7f },
        { 6, true, 826.5f, 911.7f },    { 7, false, 889.5f, 1022.0f },  { 8, true, 979.7f, 1065.0f },
        { 9, false, 1022.8f, 1155.2f }, { 10, true, 1133.0f, 1218.3f }, { 11, false, 1156.0f, 1288.5f },
        { 12, false, 1289.3f, 1421.8f }, { 13, true, 1363.5f, 1448.8f }, { 14, false, 1422.6f, 1555.1f },
        { 15, true, 1528.8f, 1614.1f }, { 16, false, 1555.9f, 1688.3f }, { 17, false, 1689.1f, 1821.6f },
        { 18, true, 1759.4f, 1844.7f }, { 19, false, 1822.4f, 1954.9f }, { 20, true, 1912.6f, 1997.9f },
        { 21, false, 1955.7f, 2088.1f }, { 22, true, 2065.9f, 2151.2f }, { 23, false, 2088.9f, 2221.4f },
        { 24, false, 2222.2f, 2354.7f }, { 25, true, 2296.4f, 2381.7f }, { 26, false, 2355.5f, 2488.0f },
        { 27, true, 2461.7f, 2547.0f }, { 28, false, 2488.8f, 2621.2f }, { 29, false, 2622.0f, 2754.5f },
        { 30, true, 2692.3f, 2777.6f }, { 31, false, 2755.3f, 2887.8f }, { 32, true, 2845.5f, 2930.8f },
        { 33, false, 2888.6f, 3021.1f }, { 34, true, 2998.8f, 3084.1f }, { 35, false, 3021.9f, 3154.3f },
        { 36, false, 3155.1f, 3287.6f },
    };
    return keys;
}

juce::Path keyHull (const KeyExtent& key)
{
    // The octagon that "ui.json" lists for the key: a rectangle with its corners cut by a few
    // tenths of a pixel.
    const float top = key.black ? blackTop : whiteTop;
    const float bottom = key.black ? blackBottom : whiteBottom;
    const float a = key.black ? 0.5f : 0.3f, c = key.black ? 0.3f : 0.2f;
    const float bl = key.black ? 1.4f : 0.8f, br = key.black ? 1.3f : 0.8f;
    juce::Path p;
    p.startNewSubPath (key.left, top + a);
    p.lineTo (key.left + bl, top);
    p.lineTo (key.right - br, top);
    p.lineTo (key.right, top + a);
    p.lineTo (key.right, bottom - c);
    p.lineTo (key.right - br, bottom);
    p.lineTo (key.left + bl, bottom);
    p.lineTo (key.left, bottom - c);
    p.closeSubPath();
    return p;
}
} // namespace art
