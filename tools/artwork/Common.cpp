#include "Art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <png.h>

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

juce::Rectangle<float> inkBounds (const juce::String& text, const juce::Font& f)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (f, text, 0.0f, 0.0f);
    juce::Path ink;
    ga.createPath (ink);
    return ink.getBounds();
}

// The ink of a capital H above the baseline (capHeight measures the line's ascent).
float inkCapHeight (const juce::Font& f) { return -inkBounds ("H", f).getY(); }

float inkBelowBaseline (const juce::String& text, const juce::Font& f)
{
    return std::max (0.0f, inkBounds (text, f).getBottom());
}

juce::Font fontWithCap (Weight weight, float capPx, float tracking)
{
    const float capPerHeight = inkCapHeight (font (weight, 100.0f)) / 100.0f;
    // A hair over, so that the rounding of the outlines cannot leave the capitals short.
    return font (weight, capPx / openingPxPerImagePx / capPerHeight + 0.05f, tracking);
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

bool Layout::crowds (const Printed& a, const Printed& b, float gap)
{
    if (! a.box.expanded (gap).intersects (b.box))
        return false;
    for (auto& x : a.glyphs)
        for (auto& y : b.glyphs)
            if (x.expanded (gap).intersects (y))
                return true;
    return false;
}

bool Layout::clearOfLettering (juce::Rectangle<float> box, float air) const
{
    for (auto& other : printed)
        if (other.box.expanded (air).intersects (box))
            return false;
    for (auto& o : keepOuts)
        if (o.radius == 0.0f && o.area.expanded (air * 0.5f).intersects (box))
            return false;
    return true;
}

int Layout::keepClear (juce::Point<float> centre, float radius, const juce::String& what)
{
    keepOuts.push_back ({ centre, radius, {}, what });
    return (int) keepOuts.size() - 1;
}

void Layout::keepClear (juce::Rectangle<float> area, const juce::String& what)
{
    keepOuts.push_back ({ {}, 0.0f, area, what });
}

void Layout::keepClearOfFrame (juce::Rectangle<float> f, const juce::String& what)
{
    constexpr float w = 2.0f;
    keepClear ({ f.getX() - w, f.getY() - w, f.getWidth() + 2 * w, 2 * w }, what);
    keepClear ({ f.getX() - w, f.getBottom() - w, f.getWidth() + 2 * w, 2 * w }, what);
    keepClear ({ f.getX() - w, f.getY() - w, 2 * w, f.getHeight() + 2 * w }, what);
    keepClear ({ f.getRight() - w, f.getY() - w, 2 * w, f.getHeight() + 2 * w }, what);
}

void Layout::record (const juce::GlyphArrangement& ga, const juce::String& text, const juce::Font& f)
{
    Printed line { {}, {}, text, exempt, inkCapHeight (f) * openingPxPerImagePx, minimumCapPx };
    for (auto& positioned : ga)
    {
        juce::Path glyph;
        positioned.createPath (glyph);
        if (! glyph.isEmpty())
        {
            line.glyphs.push_back (glyph.getBounds());
            line.box = line.box.isEmpty() ? glyph.getBounds() : line.box.getUnion (glyph.getBounds());
        }
    }
    printed.push_back (line);
}

int Layout::reportCrowding (const juce::String& imageName) const
{
    // Lines of lettering keep 3 px from each other and 2 px from the areas they keep clear of.
    int problems = 0;
    auto report = [&] (const Printed& p, const juce::String& what)
    {
        std::fprintf (stderr, "%s: \"%s\" at %s crowds %s\n", imageName.toRawUTF8(), p.text.toRawUTF8(),
                      p.box.toNearestInt().toString().toRawUTF8(), what.toRawUTF8());
        ++problems;
    };
    for (size_t i = 0; i < printed.size(); ++i)
    {
        if (printed[i].capPx < printed[i].minimumCapPx - 0.01f)
        {
            std::fprintf (stderr, "%s: \"%s\" at %s stands %.2f px high in the opening window, under %.1f\n",
                          imageName.toRawUTF8(), printed[i].text.toRawUTF8(),
                          printed[i].box.toNearestInt().toString().toRawUTF8(), (double) printed[i].capPx,
                          (double) printed[i].minimumCapPx);
            ++problems;
        }
        for (size_t j = i + 1; j < printed.size(); ++j)
            if (crowds (printed[i], printed[j], 3.0f))
                report (printed[i], "\"" + printed[j].text + "\" at " + printed[j].box.toNearestInt().toString());
        for (size_t k = 0; k < keepOuts.size(); ++k)
        {
            if ((int) k == printed[i].exempt)
                continue;
            const auto& o = keepOuts[k];
            bool hit = false;
            for (auto& glyph : printed[i].glyphs)
            {
                const auto b = glyph.expanded (2.0f);
                if (o.radius > 0.0f)
                {
                    const float dx = std::max ({ b.getX() - o.centre.x, 0.0f, o.centre.x - b.getRight() });
                    const float dy = std::max ({ b.getY() - o.centre.y, 0.0f, o.centre.y - b.getBottom() });
                    hit = hit || dx * dx + dy * dy < o.radius * o.radius;
                }
                else
                    hit = hit || b.intersects (o.area);
            }
            if (hit)
                report (printed[i], o.what);
        }
    }
    return problems;
}

void printText (juce::Graphics& g, Layout& layout, const juce::String& text, const juce::Font& f, float x, float y,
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
    layout.record (ga, text, f);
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

namespace
{
// libpng's errors jump back here, so nothing between setjmp and the end is kept in a local.
bool writePngRows (png_structp png, png_infop info, std::FILE* out, const unsigned char* pixels, int width, int height,
                   bool alpha)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;
    png_init_io (png, out);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8,
                  alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                  PNG_FILTER_TYPE_BASE);
    // Every row goes unfiltered: the panel's grain leaves a filter little to predict, so the files
    // come out about as small as with libpng's own choice, and decode two to four times faster
    // when the window opens.
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level (png, 9);
    png_write_info (png, info);
    const size_t rowBytes = (size_t) width * (alpha ? 4u : 3u);
    for (int y = 0; y < height; ++y)
        png_write_row (png, pixels + (size_t) y * rowBytes);
    png_write_end (png, info);
    return true;
}
} // namespace

bool writePng (const juce::Image& image, const juce::File& file)
{
    const bool alpha = image.hasAlphaChannel();
    const int width = image.getWidth(), height = image.getHeight();
    // The pixels as PNG stores them: red, green, blue (and straight alpha) in rows of bytes.
    std::vector<unsigned char> pixels ((size_t) width * (size_t) height * (alpha ? 4u : 3u));
    {
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        unsigned char* out = pixels.data();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* in = source.getPixelPointer (x, y);
                if (alpha)
                {
                    juce::PixelARGB p (*reinterpret_cast<const juce::PixelARGB*> (in));
                    p.unpremultiply();
                    *out++ = p.getRed();
                    *out++ = p.getGreen();
                    *out++ = p.getBlue();
                    *out++ = p.getAlpha();
                }
                else
                {
                    const auto* p = reinterpret_cast<const juce::PixelRGB*> (in);
                    *out++ = p->getRed();
                    *out++ = p->getGreen();
                    *out++ = p->getBlue();
                }
            }
    }

    file.deleteFile();
    std::FILE* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (out == nullptr)
        return false;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
    const bool written = info != nullptr && writePngRows (png, info, out, pixels.data(), width, height, alpha);
    png_destroy_write_struct (png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    return std::fclose (out) == 0 && written;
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
juce::ColourGradient sideGradient (float left, float right, float y, juce::Colour lit, juce::Colour mid,
                                   juce::Colour shade)
{
    juce::ColourGradient cg (lit.darker (0.35f), left, y, shade, right, y, false);
    cg.addColour (0.22, lit);
    cg.addColour (0.45, mid);
    cg.addColour (0.85, shade.brighter (0.15f));
    return cg;
}

// ---------------------------------------------------------------------------------------------
// Panel pieces

namespace
{
juce::uint32 hash (juce::uint32 x, juce::uint32 y, juce::uint32 seed)
{
    juce::uint32 h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float hashUnit (int x, int y, juce::uint32 seed) // -1 .. 1
{
    return (float) (hash ((juce::uint32) x, (juce::uint32) y, seed) & 0xffffu) / 32767.5f - 1.0f;
}

// Smooth value noise, -1 .. 1, with features about one unit apart.
float valueNoise (float x, float y, juce::uint32 seed)
{
    const float fx = std::floor (x), fy = std::floor (y);
    const int ix = (int) fx, iy = (int) fy;
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float a = hashUnit (ix, iy, seed), b = hashUnit (ix + 1, iy, seed);
    const float c = hashUnit (ix, iy + 1, seed), d = hashUnit (ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}
} // namespace

void fillPanelBackground (juce::Graphics& g, juce::uint32 seed)
{
    const int w = panelWidth, h = panelHeight;
    // Dark anodised aluminium brushed along the panel: every row of the grain keeps its
    // brightness for tens of pixels (streaks, which also keep the PNG small), the rows differ
    // from each other, and the whole face is lit softly from the upper left.
    juce::Image face (juce::Image::RGB, w, h, false);
    {
        juce::Image::BitmapData bd (face, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
        {
            // Lines of the grain are two or three pixels high, so that they still show when
            // the view draws the image at half its size.
            const float rowGrain = valueNoise (0.5f, (float) y / 2.3f, seed) * 0.8f + hashUnit (7, y, seed) * 0.35f;
            const float fy = (float) y / (float) h;
            for (int x = 0; x < w; ++x)
            {
                const float fx = (float) x / (float) w;
                // Soft light: brighter towards the upper left, and a broad satin sheen across
                // the face.
                const float light = 3.2f * (0.5f - 0.55f * fx - 0.45f * fy);
                const float sheenAt = (fx - 0.32f) * 1.6f + (fy - 0.5f) * 0.9f;
                const float sheen = 2.4f * std::exp (-sheenAt * sheenAt * 6.0f);
                // The grain: streaks along x, a row or two high.
                const float streak = valueNoise ((float) x / 260.0f, (float) y / 2.3f, seed + 1);
                const float drift = valueNoise ((float) x / 600.0f, (float) y / 35.0f, seed + 2);
                const float grain = 3.4f * rowGrain * (0.65f + 0.35f * drift) + 1.3f * streak + 0.8f * drift;
                const float v = light + sheen + grain;
                auto channel = [&] (float base)
                { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (base + v)); };
                bd.setPixelColour (x, y, juce::Colour (channel (33.0f), channel (34.0f), channel (37.0f)));
            }
        }
    }
    g.drawImageAt (face, 0, 0);

    const float fw = (float) w, fh = (float) h;
    // The face's bevelled rim: the top and left chamfers catch the light, the bottom and right
    // ones fall into shade.
    constexpr float cheek = 9.0f, bevel = 6.0f;
    auto band = [&] (juce::Rectangle<float> r, juce::Colour from, juce::Colour to, bool vertical)
    {
        juce::ColourGradient cg (from, r.getX(), r.getY(), to, vertical ? r.getX() : r.getRight(),
                                 vertical ? r.getBottom() : r.getY(), false);
        g.setGradientFill (cg);
        g.fillRect (r);
    };
    band ({ 0.0f, 0.0f, fw, bevel }, juce::Colours::white.withAlpha (0.16f), juce::Colours::white.withAlpha (0.02f),
          true);
    band ({ 0.0f, fh - bevel, fw, bevel }, juce::Colours::black.withAlpha (0.05f),
          juce::Colours::black.withAlpha (0.35f), true);
    // End cheeks: darker side rails, rounded towards their outer edge, with the face's chamfer
    // standing against them.
    for (int side = 0; side < 2; ++side)
    {
        const float x0 = side == 0 ? 0.0f : fw - cheek;
        juce::ColourGradient rail (juce::Colour (0xff101012), side == 0 ? x0 : x0 + cheek, 0.0f,
                                   juce::Colour (0xff2a2b2e), side == 0 ? x0 + cheek : x0, 0.0f, false);
        rail.addColour (0.6, juce::Colour (side == 0 ? 0xff2c2d30 : 0xff1c1d1f));
        g.setGradientFill (rail);
        g.fillRect (x0, 0.0f, cheek, fh);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillRect (side == 0 ? cheek : fw - cheek - 1.0f, 0.0f, 1.0f, fh);
    }
    band ({ cheek + 1.0f, bevel, bevel, fh - 2.0f * bevel }, juce::Colours::white.withAlpha (0.10f),
          juce::Colours::white.withAlpha (0.0f), false);
    band ({ fw - cheek - 1.0f - bevel, bevel, bevel, fh - 2.0f * bevel }, juce::Colours::black.withAlpha (0.0f),
          juce::Colours::black.withAlpha (0.28f), false);

    // The edges meet the bars above and below: a dark seam.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (0.0f, 0.0f, fw, 1.0f);
    g.setColour (colours::panelEdge.withAlpha (0.9f));
    g.fillRect (0.0f, fh - 1.0f, fw, 1.0f);
}

void InkLayer::printOnto (juce::Image& panel, juce::uint32 seed) const
{
    // The ink lies a little thinner in soft patches and drops out in a few specks, as a screen
    // leaves it; where it is thin the metal shows through.
    juce::Image::BitmapData ink (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (panel, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < panelHeight; ++y)
        for (int x = 0; x < panelWidth; ++x)
        {
            const auto c = ink.getPixelColour (x, y);
            if (c.getAlpha() == 0)
                continue;
            float density = 0.94f + 0.06f * valueNoise ((float) x / 23.0f, (float) y / 23.0f, seed + 11);
            if ((hash ((juce::uint32) x, (juce::uint32) y, seed + 13) & 0xffu) < 4u)
                density *= 0.7f;
            const float a = c.getFloatAlpha() * juce::jmin (1.0f, density);
            out.setPixelColour (x, y, out.getPixelColour (x, y).interpolatedWith (c.withAlpha (1.0f), a));
        }
}

void drawContactShadow (juce::Graphics& g, juce::Point<float> foot, float radius, float heightPx, float alpha,
                        float softness)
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
        const float t = ((float) i + 0.5f) / (float) steps;     // 0 at the outer edge
        const float target = alpha * t * t * (3.0f - 2.0f * t); // smoothstep towards the middle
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

namespace
{
// Distances of the printed scale from a knob's pivot, in image pixels.
constexpr float tickInner = 0.0f, tickOuter = 5.0f, tickMinor = 4.0f, figureGap = 0.5f, centreTick = 10.0f;

float figureRadius (float r, float angle, float tw, float ch, float tick = tickOuter)
{
    // The figure's box keeps the gap: push its centre out by half the box along the radius.
    const float a = juce::degreesToRadians (angle);
    return r + tick + figureGap + std::abs (std::sin (a)) * tw * 0.5f + std::abs (std::cos (a)) * ch * 0.5f;
}

// The small knobs stand 172 px apart in their columns, which leaves their figures a little smaller
// than the big knobs', but never under the smallest print. A caption fills the room between its
// knob's lowest figures and the top of the knob below.
juce::Font figureFont (float r, const PrintStyle& style)
{
    return font (Weight::semiBold, std::max ((r > 60.0f ? 28.0f : 24.0f) * style.figureScale,
                                             fontWithCap (Weight::semiBold, smallestPrintCapPx).getHeight()));
}
juce::Font captionFont (float r, const PrintStyle& style)
{
    return font (Weight::bold,
                 std::max ((r > 60.0f ? 27.5f : 26.0f), fontWithCap (Weight::bold, namePrintCapPx).getHeight())
                     * style.captionScale,
                 0.05f);
}
} // namespace

juce::StringArray scaleMarks (float lo, float hi, float step, int minorPerMajor)
{
    juce::StringArray marks;
    const bool signedScale = lo < 0.0f;
    const int majors = juce::roundToInt ((hi - lo) / step);
    for (int i = 0; i <= majors * minorPerMajor; ++i)
    {
        if (i % minorPerMajor != 0)
        {
            marks.add ({});
            continue;
        }
        const int v = juce::roundToInt (lo + step * (float) (i / minorPerMajor));
        // Signed figures with a true minus sign.
        const juce::String sign = ! signedScale ? juce::String()
                                  : v > 0       ? "+"
                                                : (v < 0 ? juce::String::fromUTF8 ("\xe2\x88\x92") : juce::String());
        marks.add (sign + juce::String (std::abs (v)));
    }
    return marks;
}

float drawScale (juce::Graphics& g, Layout& layout, const PrintStyle& style, juce::Point<float> pivot, float r,
                 float angleMin, float angleMax, const juce::StringArray& marks, bool numbered, int centreMark,
                 const juce::String& unit)
{
    const int n = marks.size();
    const auto ff = figureFont (r, style);
    // Figures stand round the dial by their ink, which printText sets lower than its centre.
    const float ch = inkCapHeight (ff), inkDrop = (ch - capHeight (ff)) * 0.5f;
    float inkBottom = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float t = n > 1 ? (float) i / (float) (n - 1) : 0.0f;
        const float a = angleMin + (angleMax - angleMin) * t;
        const bool major = ! marks[i].isEmpty();
        const bool centre = i == centreMark;
        if (centre)
        {
            // The centre is a wedge pointing at the knob, in the bright ink.
            const auto tip = onDial (pivot, r + tickInner, a, cosThetaF);
            const auto base = onDial (pivot, r + centreTick, a, cosThetaF);
            const float ar = juce::degreesToRadians (a);
            const juce::Point<float> across (std::cos (ar) * 6.5f, std::sin (ar) * 6.5f * cosThetaF);
            juce::Path wedge;
            wedge.addTriangle (tip, base + across, base - across);
            g.setColour (colours::print);
            g.fillPath (wedge);
        }
        else
        {
            const auto p1 = onDial (pivot, r + tickInner, a, cosThetaF);
            const auto p2 = onDial (pivot, r + (major ? tickOuter : tickMinor), a, cosThetaF);
            g.setColour (colours::printDim);
            g.drawLine ({ p1, p2 }, major ? 2.6f : 1.8f);
        }
        if (numbered && major)
        {
            const float tw = textWidth (marks[i], ff);
            const auto p = onDial (pivot, figureRadius (r, a, tw, ch, centre ? centreTick : tickOuter), a, cosThetaF);
            printText (g, layout, marks[i], ff, p.x, p.y + inkDrop, 0.5f, centre ? colours::print : colours::printDim);
            // Figures have no descenders: their ink ends on the baseline.
            inkBottom = std::max (inkBottom, p.y + ch * 0.5f);
        }
    }
    if (unit.isEmpty())
        return inkBottom;
    // Under the knob, just below the lower of the two end figures: signed figures (-24 and +24)
    // leave no room between them.
    const auto uf =
        font (Weight::semiBold,
              std::max (ff.getHeight() * 0.8f, fontWithCap (Weight::semiBold, smallestPrintCapPx).getHeight()), 0.04f);
    float endBottom = 0.0f;
    for (int i : { 0, n - 1 })
    {
        const float a = i == 0 ? angleMin : angleMax;
        // The figure's baseline, where its ink ends.
        endBottom = std::max (
            endBottom, onDial (pivot, figureRadius (r, a, textWidth (marks[i], ff), ch), a, cosThetaF).y + ch * 0.5f);
    }
    const float unitBaseline = endBottom + 5.0f + inkCapHeight (uf);
    printText (g, layout, unit, uf, pivot.x, unitBaseline - capHeight (uf) * 0.5f, 0.5f, colours::printDim);
    return std::max (inkBottom, unitBaseline);
}

void drawKnobCaption (juce::Graphics& g, Layout& layout, const PrintStyle& style, juce::Point<float> pivot, float r,
                      const juce::String& text, bool hasLowFigures, float printAbove)
{
    const auto cf = captionFont (r, style);
    const float ch = capHeight (cf);
    const juce::ScopedValueSetter<float> named (layout.minimumCapPx, namePrintCapPx);
    float top = std::max (pivot.y + r * cosThetaF + 8.0f, printAbove + style.captionAir);
    if (hasLowFigures)
    {
        // Below the lowest figures ("0" and "10" at -150 and +150 degrees).
        const auto ff = figureFont (r, style);
        const float fch = inkCapHeight (ff);
        const float fr = figureRadius (r, 150.0f, textWidth ("10", ff), fch);
        top = std::max (top, pivot.y + fr * std::cos (juce::degreesToRadians (30.0f)) * cosThetaF + fch * 0.5f
                                 + style.captionAir);
    }
    // A caption wider than the panel allows breaks at the space nearest its middle.
    const auto caption = text.toUpperCase();
    juce::StringArray lines { caption };
    if (style.captionMaxWidth > 0.0f && textWidth (caption, cf) > style.captionMaxWidth)
    {
        int split = -1;
        for (int i = caption.indexOfChar (' '); i >= 0; i = caption.indexOfChar (i + 1, ' '))
            if (split < 0 || std::abs (2 * i - caption.length()) < std::abs (2 * split - caption.length()))
                split = i;
        if (split > 0)
            lines = { caption.substring (0, split), caption.substring (split + 1) };
    }
    // The first line's capitals start at top (printText centres the line's ascent, which stands
    // higher than the capitals' ink).
    const float firstCentre = top + inkCapHeight (cf) - ch * 0.5f;
    for (int k = 0; k < lines.size(); ++k)
        printText (g, layout, lines[k], cf, pivot.x, firstCentre + (ch + 4.0f) * (float) k, 0.5f, colours::print);
}

namespace
{
// A long label goes on two lines: "Rev 1" over "(Early)", "Thru +" over "Patch", "Narrow" over
// "Pulse".
juce::StringArray labelLines (const juce::String& label, const juce::Font& f, float fontHeight)
{
    const int bracket = label.indexOf (" (");
    const int plus = label.indexOf (" + ");
    const int space = label.indexOf (" ");
    if (bracket > 0)
        return { label.substring (0, bracket), label.substring (bracket + 1) };
    if (plus > 0)
        return { label.substring (0, plus + 2), label.substring (plus + 3) };
    if (space > 0 && textWidth (label, f) > 5.0f * fontHeight)
        return { label.substring (0, space), label.substring (space + 1) };
    return { label };
}

// What one knob's position labels are laid out by: the dial, the lettering, and the knob's hit
// circle with the air round it.
struct LabelDial
{
    juce::Point<float> pivot;
    float r;
    juce::Font font;
    float ch, lineGap;
    juce::Point<float> hitCentre;
    float hitRadius;
};

struct PositionLabel
{
    float angle, radians;
    // Which way the label reaches from its mark: left of the top to the left, right of it to the
    // right, the top one centred.
    float side;
    juce::StringArray lines;
    float width, height;
};

PositionLabel measureLabel (const LabelDial& dial, const juce::String& text, float angle, float fontHeight)
{
    PositionLabel l {
        angle, juce::degreesToRadians (angle), 0.0f, labelLines (text, dial.font, fontHeight), 0.0f, 0.0f
    };
    l.side = juce::jlimit (-1.0f, 1.0f, std::sin (l.radians) * 4.0f);
    for (auto& line : l.lines)
        l.width = std::max (l.width, textWidth (line, dial.font));
    // Room below the last line's baseline for its descenders ("High", "(Early)").
    const float descent = inkBelowBaseline (l.lines[l.lines.size() - 1], dial.font);
    l.height = dial.ch + dial.lineGap * (float) (l.lines.size() - 1) + descent;
    return l;
}

// The label's box moved out along its mark, risen and slid outwards. Its near edge sits at the
// end of the mark; a label of two lines at the side of the knob starts level with its mark and
// runs on below it, where it stays apart from the label of the mark above.
juce::Rectangle<float> labelBox (const LabelDial& dial, const PositionLabel& l, float out, float rise, float slide)
{
    const auto p = onDial (dial.pivot, dial.r + tickOuter + 6.0f + out, l.angle, cosThetaF);
    const float cx = p.x + l.side * (l.width * 0.5f + slide);
    const bool hangs = l.lines.size() > 1 && std::abs (l.angle) >= 45.0f;
    const float cy = (hangs ? p.y + (l.height - dial.ch) * 0.5f : p.y - std::cos (l.radians) * (l.height * 0.5f + 2.0f))
                     - rise;
    return juce::Rectangle<float> (cx - l.width * 0.5f, cy - l.height * 0.5f, l.width, l.height);
}

bool clearOfKnob (const LabelDial& dial, juce::Rectangle<float> b)
{
    const float dx = std::max ({ b.getX() - dial.hitCentre.x, 0.0f, dial.hitCentre.x - b.getRight() });
    const float dy = std::max ({ b.getY() - dial.hitCentre.y, 0.0f, dial.hitCentre.y - b.getBottom() });
    return dx * dx + dy * dy >= dial.hitRadius * dial.hitRadius;
}

struct LabelPlace
{
    float out = 0.0f, rise = 0.0f, slide = 0.0f;
};

// A label moves out along its mark until it clears the hit circle, then rises until it clears
// the lettering already printed (the outer labels of this knob and those of its neighbours).
// Rising costs less than sliding outwards, which a label does only where lettering above it
// blocks its way up (a caption over a switch's mark).
LabelPlace placeLabel (const Layout& layout, const LabelDial& dial, const PositionLabel& l, float air)
{
    LabelPlace place;
    while (place.out < 80.0f && ! clearOfKnob (dial, labelBox (dial, l, place.out, 0.0f, 0.0f)))
        place.out += 1.0f;
    float best = 1.0e9f;
    for (float sl = 0.0f; sl <= 60.0f && sl * 1.5f < best; sl += 2.0f)
        for (float dir : { 1.0f, -1.0f })
            for (float up = 0.0f; up <= 120.0f && up + sl * 1.5f < best; up += 1.0f)
            {
                const auto b = labelBox (dial, l, place.out, up, sl * dir);
                if (clearOfKnob (dial, b) && layout.clearOfLettering (b, air))
                {
                    best = up + sl * 1.5f;
                    place.rise = up;
                    place.slide = sl * dir;
                }
            }
    return place;
}

// A label moved off its mark gets a leader from the mark's end: along the mark, then straight up
// under the label's near edge.
void drawLeader (juce::Graphics& g, const LabelDial& dial, const PositionLabel& l, juce::Point<float> markEnd,
                 const LabelPlace& place)
{
    if (place.out <= 0.0f && place.rise <= 0.0f)
        return;
    const auto p3 = onDial (dial.pivot, dial.r + tickOuter + 2.0f + place.out, l.angle, cosThetaF);
    const juce::Point<float> p4 (p3.x, p3.y - place.rise);
    g.drawLine ({ markEnd, p3 }, 1.6f);
    if (place.rise > 0.0f)
        g.drawLine ({ p3, p4 }, 1.6f);
}
} // namespace

void drawPositionLabels (juce::Graphics& g, Layout& layout, juce::Point<float> pivot, float r, float angleMin,
                         float angleMax, const juce::StringArray& labels, float fontHeight, float hitFactor, float air)
{
    const int n = labels.size();
    const auto f = font (Weight::semiBold, fontHeight);
    const float ch = capHeight (f);
    // The knob's hit circle, in image pixels, and the air lettering keeps from it.
    const LabelDial dial { pivot, r, f, ch, ch + 7.0f, { pivot.x, pivot.y - 0.35f * r }, hitFactor * r + 5.0f };

    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        order.push_back (i);
    auto angleOf = [&] (int i)
    { return n > 1 ? angleMin + (angleMax - angleMin) * (float) i / (float) (n - 1) : 0.0f; };
    // The outer labels are placed first; the inner ones then move until they clear them.
    std::stable_sort (order.begin(), order.end(),
                      [&] (int x, int y) { return std::abs (angleOf (x)) > std::abs (angleOf (y)) + 0.01f; });
    for (int i : order)
    {
        const float a = angleOf (i);
        const auto p1 = onDial (pivot, r + tickInner, a, cosThetaF);
        const auto p2 = onDial (pivot, r + tickOuter + 2.0f, a, cosThetaF);
        g.setColour (colours::print);
        g.drawLine ({ p1, p2 }, 2.8f);

        const auto l = measureLabel (dial, labels[i], a, fontHeight);
        const auto place = placeLabel (layout, dial, l, air);
        drawLeader (g, dial, l, p2, place);
        const auto box = labelBox (dial, l, place.out, place.rise, place.slide);
        for (int k = 0; k < l.lines.size(); ++k)
            printText (g, layout, l.lines[k], f, box.getCentreX(), box.getY() + ch * 0.5f + dial.lineGap * (float) k,
                       0.5f, colours::print);
    }
}

void drawUnlitLed (juce::Graphics& g, juce::Point<float> c)
{
    // A chrome bezel with a dark red lens in it, standing two units (4 px) proud of the panel.
    drawContactShadow (g, c, 17.0f, 10.0f, 0.55f, 3.0f);
    juce::ColourGradient bezel (juce::Colour (0xffc9c9c6), c.x - 12.0f, c.y - 14.0f, juce::Colour (0xff3a3a3c),
                                c.x + 12.0f, c.y + 14.0f, false);
    g.setGradientFill (bezel);
    g.fillEllipse (c.x - 17.0f, c.y - 17.0f, 34.0f, 34.0f);
    g.setColour (juce::Colour (0xff101011));
    g.fillEllipse (c.x - 13.0f, c.y - 13.0f, 26.0f, 26.0f);
    juce::ColourGradient lens (juce::Colour (0xff5a1410), c.x - 4.0f, c.y - 5.0f, juce::Colour (0xff240706), c.x + 8.0f,
                               c.y + 9.0f, true);
    g.setGradientFill (lens);
    g.fillEllipse (c.x - 11.0f, c.y - 11.0f, 22.0f, 22.0f);
    g.setColour (juce::Colours::white.withAlpha (0.28f));
    g.fillEllipse (c.x - 6.5f, c.y - 7.5f, 6.0f, 4.0f);
}

void drawSectionFrame (juce::Graphics& g, Layout& layout, juce::Rectangle<float> area, const juce::String& title,
                       float inset)
{
    const auto titleFont = font (Weight::bold, 30.0f, 0.08f);
    const float ch = capHeight (titleFont);
    const float tw = title.isEmpty() ? 0.0f : textWidth (title, titleFont) - 0.08f * 30.0f;
    juce::Path frame;
    frame.addRoundedRectangle (area, 14.0f);
    g.saveState();
    if (tw > 0.0f)
        g.excludeClipRegion (
            juce::Rectangle<float> (area.getX() + inset - 12.0f, area.getY() - ch, tw + 24.0f, ch * 2.0f)
                .toNearestInt());
    g.setColour (colours::printLine);
    g.strokePath (frame, juce::PathStrokeType (2.6f));
    g.restoreState();
    if (tw > 0.0f)
        printText (g, layout, title, titleFont, area.getX() + inset, area.getY(), 0.0f, colours::accent);
}

void drawScrew (juce::Graphics& g, juce::Point<float> c, float angleDeg)
{
    const float r = 13.0f;
    drawContactShadow (g, c, r, 5.0f, 0.5f, 2.5f);
    juce::ColourGradient head (juce::Colour (0xff9a9a98), c.x - r * 0.6f, c.y - r * 0.7f, juce::Colour (0xff2c2c2e),
                               c.x + r * 0.7f, c.y + r * 0.8f, false);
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

void drawCornerScrews (juce::Graphics& g, const float (&anglesDeg)[4])
{
    const float inset = 22.0f, right = (float) panelWidth - inset, bottom = (float) panelHeight - inset;
    drawScrew (g, { inset, inset }, anglesDeg[0]);
    drawScrew (g, { right, inset }, anglesDeg[1]);
    drawScrew (g, { inset, bottom }, anglesDeg[2]);
    drawScrew (g, { right, bottom }, anglesDeg[3]);
}

// ---------------------------------------------------------------------------------------------
// Keys

const std::vector<KeyExtent>& keyExtents()
{
    static const std::vector<KeyExtent> keys {
        { 0, false, 356.4f, 488.9f },    { 1, true, 430.6f, 515.9f },     { 2, false, 489.7f, 622.1f },
        { 3, true, 595.9f, 681.2f },     { 4, false, 622.9f, 755.4f },    { 5, false, 756.2f, 888.7f },
        { 6, true, 826.5f, 911.7f },     { 7, false, 889.5f, 1022.0f },   { 8, true, 979.7f, 1065.0f },
        { 9, false, 1022.8f, 1155.2f },  { 10, true, 1133.0f, 1218.3f },  { 11, false, 1156.0f, 1288.5f },
        { 12, false, 1289.3f, 1421.8f }, { 13, true, 1363.5f, 1448.8f },  { 14, false, 1422.6f, 1555.1f },
        { 15, true, 1528.8f, 1614.1f },  { 16, false, 1555.9f, 1688.3f }, { 17, false, 1689.1f, 1821.6f },
        { 18, true, 1759.4f, 1844.7f },  { 19, false, 1822.4f, 1954.9f }, { 20, true, 1912.6f, 1997.9f },
        { 21, false, 1955.7f, 2088.1f }, { 22, true, 2065.9f, 2151.2f },  { 23, false, 2088.9f, 2221.4f },
        { 24, false, 2222.2f, 2354.7f }, { 25, true, 2296.4f, 2381.7f },  { 26, false, 2355.5f, 2488.0f },
        { 27, true, 2461.7f, 2547.0f },  { 28, false, 2488.8f, 2621.2f }, { 29, false, 2622.0f, 2754.5f },
        { 30, true, 2692.3f, 2777.6f },  { 31, false, 2755.3f, 2887.8f }, { 32, true, 2845.5f, 2930.8f },
        { 33, false, 2888.6f, 3021.1f }, { 34, true, 2998.8f, 3084.1f },  { 35, false, 3021.9f, 3154.3f },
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
