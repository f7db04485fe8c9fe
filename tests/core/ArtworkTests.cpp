// The committed artwork in resources/: PNG headers, the geometry document "ui.json", and a few
// drawn facts that the editor's overlays rely on (knob pointers, key outlines, sockets and jack
// holes at the table positions, plug bounds).

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "PanelLayout.h"
#include "Parameters.h"
#include "SynthTables.h"

#include <cmath>

namespace
{
juce::File resourceDir()
{
    // tests/core/ArtworkTests.cpp -> repository root -> resources
    return juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory().getChildFile (
        "resources");
}

juce::Image loadImage (const char* name) { return juce::ImageFileFormat::loadFrom (resourceDir().getChildFile (name)); }

float luminance (juce::Colour c) { return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue(); }

// Panel units to image pixels, as the editor projects them (image pixels are twice view pixels).
juce::Point<float> panelToImage (float u, float v, float h = 0.0f)
{
    const float c = 0.9781476007338057f, s = 0.20791169081775934f;
    return { (u + 46.0f) * 2.0f, ((v + 58.0f) * c - h * s) * 2.0f };
}

// ---------------------------------------------------------------------------------------------
// PNG headers

struct ExpectedImage
{
    const char* file;
    int width, height;
    int colourType; // 2 = RGB, 6 = RGBA
};

// clang-format off
const ExpectedImage expectedImages[] = {
    { "background.png", 3384, 1187, 2 },    { "background_ext.png", 3384, 1187, 2 },
    { "keys_up.png", 3384, 589, 2 },        { "keys_down.png", 3384, 589, 2 },
    { "knob_big.png", 3584, 1792, 6 },      { "knob_small.png", 2688, 1344, 6 },
    { "led_on.png", 60, 60, 6 },            { "plug_black.png", 168, 168, 6 },
    { "plug_blue.png", 168, 168, 6 },       { "plug_green.png", 168, 168, 6 },
    { "plug_red.png", 168, 168, 6 },        { "plug_white.png", 168, 168, 6 },
    { "plug_yellow.png", 168, 168, 6 },     { "switch_down.png", 100, 100, 6 },
    { "wheel.png", 1320, 900, 6 },
};
// clang-format on

juce::uint32 bigEndian (const juce::uint8* p)
{
    return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | p[3];
}

TEST (Artwork, EveryImageHasItsSizeColourTypeAndDepthUninterlaced)
{
    for (const auto& image : expectedImages)
    {
        SCOPED_TRACE (image.file);
        juce::MemoryBlock data;
        ASSERT_TRUE (resourceDir().getChildFile (image.file).loadFileAsData (data));
        ASSERT_GT (data.getSize(), (size_t) 33);
        const auto* b = static_cast<const juce::uint8*> (data.getData());
        const juce::uint8 signature[8] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        EXPECT_EQ (0, memcmp (b, signature, 8));
        EXPECT_EQ (0, memcmp (b + 12, "IHDR", 4));
        EXPECT_EQ ((juce::uint32) image.width, bigEndian (b + 16));
        EXPECT_EQ ((juce::uint32) image.height, bigEndian (b + 20));
        EXPECT_EQ (8, b[24]);                // bit depth
        EXPECT_EQ (image.colourType, b[25]); // colour type
        EXPECT_EQ (0, b[28]);                // no interlacing
    }
    // Fifteen images and the geometry document, nothing in between going missing.
    EXPECT_EQ (15, (int) std::size (expectedImages));
    EXPECT_TRUE (resourceDir().getChildFile ("ui.json").existsAsFile());
}

// ---------------------------------------------------------------------------------------------
// ui.json

juce::var uiJson() { return juce::JSON::parse (resourceDir().getChildFile ("ui.json").loadFileAsString()); }

void expectReal (const juce::var& block, const char* key, double value)
{
    const auto v = block.getProperty (key, {});
    EXPECT_TRUE (v.isDouble()) << key << " should be written with a decimal point";
    EXPECT_DOUBLE_EQ (value, (double) v) << key;
}

void expectInt (const juce::var& block, const char* key, int value)
{
    const auto v = block.getProperty (key, {});
    EXPECT_TRUE (v.isInt() || v.isInt64()) << key << " should be an integer";
    EXPECT_EQ (value, (int) v) << key;
}

void expectIntArray (const juce::var& v, std::initializer_list<int> values)
{
    ASSERT_TRUE (v.isArray());
    ASSERT_EQ ((int) values.size(), v.size());
    int i = 0;
    for (int x : values)
    {
        EXPECT_TRUE (v[i].isInt());
        EXPECT_EQ (x, (int) v[i]);
        ++i;
    }
}

TEST (Artwork, GeometryDocumentHoldsEveryBlockAndValue)
{
    const auto j = uiJson();
    ASSERT_TRUE (j.isObject());

    const auto bg = j["background"];
    expectInt (bg, "width", 3384);
    expectInt (bg, "height", 1187);
    expectReal (bg, "u0", -46.0);
    expectReal (bg, "v0", -58.0);
    expectReal (bg, "u1", 1646.0);
    expectReal (bg, "v1", 548.8);
    expectReal (bg, "pxPerUnit", 2.0);
    expectReal (bg, "theta", 12.000000000000002);
    expectReal (bg, "cosTheta", 0.9781476007338057);
    expectReal (bg, "sinTheta", 0.20791169081775934);

    struct Strip
    {
        const char* name;
        int size;
        double ax, ay;
    };
    for (auto s : { Strip { "knob_small", 168, 84.0, 120.0 }, Strip { "knob_big", 224, 112.0, 160.0 } })
    {
        SCOPED_TRACE (s.name);
        const auto k = j[s.name];
        expectInt (k, "size", s.size);
        expectInt (k, "frames", 128);
        expectInt (k, "cols", 16);
        expectReal (k, "anchorX", s.ax);
        expectReal (k, "anchorY", s.ay);
        expectReal (k, "degPerFrame", 2.8125);
    }

    const auto plugs = j["plugs"];
    expectReal (plugs, "anchorX", 84.0);
    expectReal (plugs, "anchorY", 120.0);
    expectInt (plugs, "size", 168);
    expectReal (plugs, "topZ", 68.0);
    expectReal (plugs, "sinTheta", 0.20791169081775934);

    const auto keys = j["keys"];
    expectInt (keys, "width", 3384);
    expectInt (keys, "height", 589);
    expectReal (keys, "theta", 24.000000000000004);
    expectIntArray (keys["wheelCrop"], { 112, 173, 120, 300 });
    expectIntArray (keys["switchCrop"], { 122, 464, 100, 100 });
    const auto wheel = keys["wheel"];
    expectInt (wheel, "frames", 33);
    expectInt (wheel, "cols", 11);
    expectInt (wheel, "fw", 120);
    expectInt (wheel, "fh", 300);
    expectReal (wheel, "cx", 172.0);
    expectReal (wheel, "cy", 323.5);
    expectReal (wheel, "range", 70.0);
    const auto sw = keys["switch"];
    expectReal (sw, "cx", 172.0);
    expectReal (sw, "cy", 514.1);
    expectReal (sw, "r", 40.0);
}

struct KeyRow
{
    bool black;
    double left, right;
};

// The keyboard's key extents, note 0 to 36.
const KeyRow keyRows[37] = {
    { false, 356.4, 488.9 },   { true, 430.6, 515.9 },    { false, 489.7, 622.1 },   { true, 595.9, 681.2 },
    { false, 622.9, 755.4 },   { false, 756.2, 888.7 },   { true, 826.5, 911.7 },    { false, 889.5, 1022.0 },
    { true, 979.7, 1065.0 },   { false, 1022.8, 1155.2 }, { true, 1133.0, 1218.3 },  { false, 1156.0, 1288.5 },
    { false, 1289.3, 1421.8 }, { true, 1363.5, 1448.8 },  { false, 1422.6, 1555.1 }, { true, 1528.8, 1614.1 },
    { false, 1555.9, 1688.3 }, { false, 1689.1, 1821.6 }, { true, 1759.4, 1844.7 },  { false, 1822.4, 1954.9 },
    { true, 1912.6, 1997.9 },  { false, 1955.7, 2088.1 }, { true, 2065.9, 2151.2 },  { false, 2088.9, 2221.4 },
    { false, 2222.2, 2354.7 }, { true, 2296.4, 2381.7 },  { false, 2355.5, 2488.0 }, { true, 2461.7, 2547.0 },
    { false, 2488.8, 2621.2 }, { false, 2622.0, 2754.5 }, { true, 2692.3, 2777.6 },  { false, 2755.3, 2887.8 },
    { true, 2845.5, 2930.8 },  { false, 2888.6, 3021.1 }, { true, 2998.8, 3084.1 },  { false, 3021.9, 3154.3 },
    { false, 3155.1, 3287.6 },
};

TEST (Artwork, KeyHullsAreTheCutRectanglesOfEachKey)
{
    const auto list = uiJson()["keys"]["keys"];
    ASSERT_TRUE (list.isArray());
    ASSERT_EQ (37, list.size());
    for (int n = 0; n < 37; ++n)
    {
        SCOPED_TRACE (n);
        const auto key = list[n];
        expectInt (key, "note", n);
        ASSERT_TRUE (key["black"].isBool());
        EXPECT_EQ (keyRows[n].black, (bool) key["black"]);
        const auto hull = key["hull"];
        ASSERT_TRUE (hull.isArray());
        ASSERT_EQ (8, hull.size());
        const bool b = keyRows[n].black;
        const double l = keyRows[n].left, r = keyRows[n].right;
        const double top = b ? 94.6 : 113.0, bottom = b ? 403.8 : 574.0;
        const double a = b ? 0.5 : 0.3, c = b ? 0.3 : 0.2;
        const double expected[8][2] = { { l, top + a },    { l, top },    { r, top },    { r, top + a },
                                        { r, bottom - c }, { r, bottom }, { l, bottom }, { l, bottom - c } };
        for (int i = 0; i < 8; ++i)
        {
            const auto p = hull[i];
            ASSERT_TRUE (p.isArray());
            ASSERT_EQ (2, p.size());
            EXPECT_NEAR (expected[i][1], (double) p[1], 1.0e-9) << "point " << i;
            // The corner cuts move x inwards by 0.8 (white) or 1.3 to 1.4 (black) at the
            // top and bottom edges; the other points lie on the key's sides.
            const bool cut = i == 1 || i == 2 || i == 5 || i == 6;
            const bool leftSide = i == 0 || i == 1 || i == 6 || i == 7;
            const double inset = std::abs ((double) p[0] - expected[i][0]);
            if (! cut)
                EXPECT_NEAR (expected[i][0], (double) p[0], 1.0e-9) << "point " << i;
            else if (b)
                EXPECT_TRUE (inset > 1.25 && inset < 1.45) << "point " << i << " inset " << inset;
            else
                EXPECT_NEAR (0.8, inset, 1.0e-9) << "point " << i;
            EXPECT_EQ (leftSide, (double) p[0] < (l + r) * 0.5) << "point " << i;
        }
    }
    // The two keys written out as examples.
    const auto k0 = list[0]["hull"], k1 = list[1]["hull"];
    EXPECT_DOUBLE_EQ (357.2, (double) k0[1][0]);
    EXPECT_DOUBLE_EQ (573.8, (double) k0[7][1]);
    EXPECT_DOUBLE_EQ (432.0, (double) k1[1][0]);
    EXPECT_DOUBLE_EQ (514.6, (double) k1[2][0]);
}

// ---------------------------------------------------------------------------------------------
// Drawn facts

struct Strip
{
    const char* file;
    int size;
    float anchorX, anchorY, radius;
};

TEST (Artwork, KnobFramesPointWhereTheirFrameNumberSays)
{
    for (auto s : { Strip { "knob_small.png", 168, 84.0f, 120.0f, 51.4f },
                    Strip { "knob_big.png", 224, 112.0f, 160.0f, 70.6f } })
    {
        SCOPED_TRACE (s.file);
        const auto img = loadImage (s.file);
        ASSERT_TRUE (img.isValid());
        // The cap's centre sits 0.35 r above the pivot; test a point 0.4 r out along the pointer
        // and the point opposite it.
        const float cx = s.anchorX, cy = s.anchorY - 0.35f * s.radius;
        for (int frame : { 0, 16, 32, 53, 64, 75, 96, 110, 122 })
        {
            SCOPED_TRACE (frame);
            const float a = juce::degreesToRadians (frame * 2.8125f);
            const float d = 0.4f * s.radius;
            const int ox = (frame % 16) * s.size, oy = (frame / 16) * s.size;
            const auto on = img.getPixelAt (ox + juce::roundToInt (cx + d * std::sin (a)),
                                            oy + juce::roundToInt (cy - d * std::cos (a) * 0.978f));
            const auto off = img.getPixelAt (ox + juce::roundToInt (cx - d * std::sin (a)),
                                             oy + juce::roundToInt (cy + d * std::cos (a) * 0.978f));
            EXPECT_GT (luminance (on), 180.0f);
            EXPECT_LT (luminance (off), 90.0f);
            EXPECT_EQ (255, on.getAlpha());
        }
    }
}

TEST (Artwork, KnobFramesStayInsideTheirRoomBelowTheAnchor)
{
    for (auto s : { Strip { "knob_small.png", 168, 84.0f, 120.0f, 51.4f },
                    Strip { "knob_big.png", 224, 112.0f, 160.0f, 70.6f } })
    {
        SCOPED_TRACE (s.file);
        const auto img = loadImage (s.file);
        ASSERT_TRUE (img.isValid());
        const int limit = juce::roundToInt (s.anchorY) + (s.size == 168 ? 46 : 62);
        for (int frame : { 0, 40, 75, 127 })
        {
            const int ox = (frame % 16) * s.size, oy = (frame / 16) * s.size;
            int solidBelow = 0;
            for (int y = limit + 1; y < s.size; ++y)
                for (int x = 0; x < s.size; ++x)
                    if (img.getPixelAt (ox + x, oy + y).getAlpha() > 128)
                        ++solidBelow;
            EXPECT_EQ (0, solidBelow) << "frame " << frame;
            // The frame's border is clear, so neighbouring frames never bleed into each other.
            for (int i = 0; i < s.size; ++i)
            {
                EXPECT_EQ (0, img.getPixelAt (ox + i, oy + s.size - 1).getAlpha());
                EXPECT_EQ (0, img.getPixelAt (ox, oy + i).getAlpha());
            }
        }
    }
}

// The light the editor throws the cables' shadows with, as a unit vector in the image.
juce::Point<float> lightDirection()
{
    const auto o = shadowOffset (plugTopHeight);
    return juce::Point<float> (o.x, o.y) / std::hypot (o.x, o.y);
}

// Where a sprite's shadow lies: the alpha-weighted mean, relative to a point, of the translucent
// pixels of one frame (the opaque part is the object itself, the faint fringe its shadow).
struct ShadowSpread
{
    juce::Point<float> mean;
    float weight = 0.0f;
};

ShadowSpread shadowAround (const juce::Image& img, juce::Rectangle<int> frame, juce::Point<float> from)
{
    ShadowSpread s;
    juce::Point<float> sum;
    for (int y = frame.getY(); y < frame.getBottom(); ++y)
        for (int x = frame.getX(); x < frame.getRight(); ++x)
        {
            const auto c = img.getPixelAt (x, y);
            if (c.getAlpha() == 0 || c.getAlpha() > 230 || luminance (c) > 20.0f)
                continue;
            const float w = c.getFloatAlpha();
            sum += juce::Point<float> ((float) (x - frame.getX()) + 0.5f, (float) (y - frame.getY()) + 0.5f) * w;
            s.weight += w;
        }
    if (s.weight > 0.0f)
        s.mean = sum / s.weight - from;
    return s;
}

float degreesBetween (juce::Point<float> a, juce::Point<float> b)
{
    return juce::radiansToDegrees (std::abs (std::atan2 (a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y)));
}

TEST (Artwork, KnobShadowsFallWithTheCablesLightAndFadeInsideTheFrame)
{
    const auto light = lightDirection();
    float reach[2] = {};
    int i = 0;
    for (auto s : { Strip { "knob_small.png", 168, 84.0f, 120.0f, 51.4f },
                    Strip { "knob_big.png", 224, 112.0f, 160.0f, 70.6f } })
    {
        SCOPED_TRACE (s.file);
        const auto img = loadImage (s.file);
        ASSERT_TRUE (img.isValid());
        for (int frame : { 0, 40, 75, 110 })
        {
            SCOPED_TRACE (frame);
            const juce::Rectangle<int> area ((frame % 16) * s.size, (frame / 16) * s.size, s.size, s.size);
            // The frame holds the near part of the shadow, below and to the right of the pivot
            // (the panel's socket carries the part beyond the frame's bottom edge).
            const auto spread = shadowAround (img, area, { s.anchorX, s.anchorY });
            ASSERT_GT (spread.weight, 50.0f);
            EXPECT_GT (spread.mean.x, 2.0f);
            EXPECT_GT (spread.mean.y, 0.0f);
            reach[i] = spread.mean.getDistanceFromOrigin();
            // The shadow thins out row by row towards the frame's bottom edge instead of ending
            // at it: the last rows hold only a trace of it.
            for (int y = 1; y <= 3; ++y)
            {
                int most = 0;
                for (int x = 0; x < s.size; ++x)
                    most = std::max (most, (int) img.getPixelAt (area.getX() + x, area.getBottom() - y).getAlpha());
                EXPECT_LT (most, 6 * y) << "row " << s.size - y;
            }
        }
        ++i;
    }
    // The big knob stands taller and throws its shadow further.
    EXPECT_GT (reach[1], reach[0] * 1.15f);

    // As the view shows it, the knob drawn over its socket: round the knob the panel is darker
    // where the cables' shadows fall than across the light, and lightest where the light comes
    // from.
    const auto panel = loadImage ("background.png");
    const auto small = loadImage ("knob_small.png"), big = loadImage ("knob_big.png");
    ASSERT_TRUE (panel.isValid());
    for (int k : { 1, 12, 13, 23, 30, 33 })
    {
        SCOPED_TRACE (knobInfos[k].id);
        const bool isBig = knobInfos[k].big;
        const auto& strip = isBig ? big : small;
        const int size = isBig ? 224 : 168;
        const float ax = isBig ? 112.0f : 84.0f, ay = isBig ? 160.0f : 120.0f;
        const auto p = panelToImage (knobInfos[k].x, knobInfos[k].y);
        const int left = (int) (p.x - ax), top = (int) (p.y - ay);
        const auto seen = [&] (int x, int y)
        {
            const auto under = panel.getPixelAt (x, y);
            if (x < left || y < top || x >= left + size || y >= top + size)
                return luminance (under);
            return luminance (under.overlaidWith (strip.getPixelAt (x - left, y - top)));
        };
        const float r = knobInfos[k].radius * 2.0f;
        float towards = 0.0f, away = 0.0f, across = 0.0f;
        int acrossCount = 0;
        for (int d = 0; d < 24; ++d)
        {
            const float a = juce::MathConstants<float>::twoPi * (float) d / 24.0f;
            const juce::Point<float> dir (std::cos (a), std::sin (a));
            // The darkest pixel out along this direction, just past the knob's skirt, so that
            // the printed ticks and figures do not count.
            float l = 1.0e9f;
            for (float rr = 0.98f * r; rr <= 1.15f * r; rr += 1.0f)
                l = std::min (l, seen ((int) (p.x + rr * dir.x), (int) (p.y + rr * dir.y * 0.978f)));
            // The sides facing the light and facing away from it, within 25 degrees.
            if (degreesBetween (dir, -light) < 25.0f)
                towards += l;
            if (degreesBetween (dir, light) < 25.0f)
                away += l;
            // Across the light, on either side, the panel lies in between (on average: the
            // brushed grain has dark streaks of its own).
            if (std::abs (degreesBetween (dir, light) - 90.0f) < 25.0f)
            {
                across += l;
                ++acrossCount;
            }
        }
        EXPECT_GT (towards, away + 3 * 6.0f);
        ASSERT_GT (acrossCount, 0);
        EXPECT_GT (across / (float) acrossCount, away / 3.0f);
    }
}

TEST (Artwork, PlugShadowsFallWithTheCablesLightAndTheGripIsLitFromTheLeft)
{
    const auto light = lightDirection();
    for (auto file :
         { "plug_red.png", "plug_blue.png", "plug_yellow.png", "plug_green.png", "plug_white.png", "plug_black.png" })
    {
        SCOPED_TRACE (file);
        const auto img = loadImage (file);
        ASSERT_TRUE (img.isValid());
        const auto spread = shadowAround (img, img.getBounds(), { 84.0f, 120.0f });
        ASSERT_GT (spread.weight, 50.0f);
        EXPECT_LT (degreesBetween (spread.mean, light), 12.0f) << spread.mean.toString();
        // The plug is the tallest part on the panel: its shadow reaches further than a small
        // knob's (whose cap stands about 43 units high against the plug's 68).
        EXPECT_GT (spread.mean.getDistanceFromOrigin(), 10.0f);
        float left = 0.0f, right = 0.0f;
        for (int y = 105; y <= 135; ++y)
        {
            left += luminance (img.getPixelAt (66, y));
            right += luminance (img.getPixelAt (102, y));
        }
        EXPECT_GT (left, right * 1.2f);
    }
}

TEST (Artwork, PressedKeysDropAtTheFrontAndBlackKeysShowGlossAndWalls)
{
    const auto up = loadImage ("keys_up.png"), down = loadImage ("keys_down.png");
    ASSERT_TRUE (up.isValid() && down.isValid());
    // The brightest row of a key's rounded front edge, in the bottom of its top face, as the view
    // shows it: a pressed key under the shade the view lays over it.
    const auto frontEdge = [] (const juce::Image& img, int x, bool pressed)
    {
        int best = 0;
        float bestLum = -1.0f;
        for (int y = 530; y < 574; ++y)
        {
            const float t = ((float) y - 113.0f) / (574.0f - 113.0f);
            const float shade = pressed ? pressedWhiteKeyShade.top
                                              + (pressedWhiteKeyShade.bottom - pressedWhiteKeyShade.top) * t
                                        : 0.0f;
            if (const float l = luminance (img.getPixelAt (x, y)) * (1.0f - shade); l > bestLum)
            {
                bestLum = l;
                best = y;
            }
        }
        return best;
    };
    for (int n = 0; n < 37; ++n)
    {
        SCOPED_TRACE (n);
        const auto& k = keyRows[n];
        const int x = juce::roundToInt ((k.left + k.right) * 0.5);
        if (! k.black)
        {
            // A pressed key tips forward: its front edge shows lower down, ...
            EXPECT_GT (frontEdge (down, x, true), frontEdge (up, x, false) + 3);
            // ... its left neighbour, now higher, shades its left edge most at the front, ...
            const int edge = juce::roundToInt (k.left + 4.0);
            EXPECT_LT (luminance (down.getPixelAt (edge, 540)), luminance (down.getPixelAt (x, 540)) - 30.0f);
            EXPECT_LT (luminance (down.getPixelAt (edge, 540)), luminance (up.getPixelAt (edge, 540)) - 30.0f);
            // ... and its back end dips into the shadow of the rail.
            EXPECT_LT (luminance (down.getPixelAt (x, 116)), luminance (up.getPixelAt (x, 116)) - 40.0f);
            continue;
        }
        // A black key's top mirrors the light as a band left of its middle, brighter towards
        // the front; its lit left wall is lighter than its right wall.
        const int row = 340;
        int brightest = 0;
        float most = 0.0f, least = 255.0f;
        for (int xi = juce::roundToInt (k.left + 9.0); xi < juce::roundToInt (k.right - 10.0); ++xi)
        {
            const float l = luminance (up.getPixelAt (xi, row));
            least = std::min (least, l);
            if (l > most)
            {
                most = l;
                brightest = xi;
            }
        }
        EXPECT_GT (most, least + 25.0f);
        EXPECT_LT ((float) brightest, (k.left + k.right) * 0.5f);
        EXPECT_GT (most, luminance (up.getPixelAt (brightest, 150)) + 15.0f);
        EXPECT_GT (luminance (up.getPixelAt (juce::roundToInt (k.left + 3.0), 250)),
                   luminance (up.getPixelAt (juce::roundToInt (k.right - 3.0), 250)) + 15.0f);
        // The raised key's shadow lies on the white keys below and to its right.
        const int sx = juce::roundToInt (k.right + 3.0);
        EXPECT_LT (luminance (up.getPixelAt (sx, 380)), luminance (up.getPixelAt (sx, 480)) - 25.0f);
        EXPECT_LT (luminance (up.getPixelAt (x + 6, 409)), luminance (up.getPixelAt (x + 6, 480)) - 25.0f);
    }
}

TEST (Artwork, SwitchBezelStaysClearOfTheWheelSurround)
{
    // The held switch is drawn over its crop, which reaches up into the wheel's; its bezel (the
    // same as the resting one in keys_up) starts a few pixels below the wheel's crop and rim.
    const auto held = loadImage ("switch_down.png");
    const auto up = loadImage ("keys_up.png");
    ASSERT_TRUE (held.isValid() && up.isValid());
    const int wheelBottom = 173 + 300, switchTop = 464;
    for (int y = 0; y < wheelBottom + 4 - switchTop; ++y)
        for (int x = 0; x < held.getWidth(); ++x)
            ASSERT_EQ (0, held.getPixelAt (x, y).getAlpha()) << x << ", " << y;
    // Between the two, the strip shows plain dark panel across the width of the wheel.
    for (int x = 130; x <= 214; x += 4)
        for (int y = wheelBottom + 1; y <= wheelBottom + 4; ++y)
            EXPECT_LT (luminance (up.getPixelAt (x, y)), 40.0f) << x << ", " << y;
}

TEST (Artwork, KeysFillTheirHullsAndNothingElseChanges)
{
    const auto up = loadImage ("keys_up.png"), down = loadImage ("keys_down.png");
    ASSERT_TRUE (up.isValid() && down.isValid());
    for (int n = 0; n < 37; ++n)
    {
        SCOPED_TRACE (n);
        const auto& k = keyRows[n];
        const int x = juce::roundToInt ((k.left + k.right) * 0.5);
        if (k.black)
        {
            EXPECT_LT (luminance (up.getPixelAt (x, 250)), 70.0f);
            EXPECT_LT (luminance (down.getPixelAt (x, 250)), 70.0f);
        }
        else
        {
            // Low on a white key, below the black keys.
            EXPECT_GT (luminance (up.getPixelAt (x, 480)), 200.0f);
            EXPECT_GT (luminance (down.getPixelAt (x, 480)), 170.0f);
        }
        // Just outside the key's top edge the strip shows the dark key bed behind the keys.
        const int above = juce::roundToInt ((k.black ? 94.6 : 113.0) - 5.0);
        const int xs = k.black ? x : juce::roundToInt (k.left + 6.0);
        EXPECT_LT (luminance (up.getPixelAt (xs, above)), 80.0f);
    }
    // Outside every hull both strips are the same picture (the editor shows keys_up there).
    for (auto p : { juce::Point<int> (20, 20), juce::Point<int> (172, 100), juce::Point<int> (3330, 300),
                    juce::Point<int> (700, 585), juce::Point<int> (3200, 40), juce::Point<int> (172, 514) })
        EXPECT_EQ (up.getPixelAt (p.x, p.y), down.getPixelAt (p.x, p.y)) << p.toString();
}

TEST (Artwork, WheelFramesMoveTheirCentreMarkUpWithTheValue)
{
    const auto img = loadImage ("wheel.png");
    ASSERT_TRUE (img.isValid());
    auto markRow = [&] (int frame)
    {
        const int ox = (frame % 11) * 120, oy = (frame / 11) * 300;
        int best = -1;
        float bestLum = 0.0f;
        for (int y = 0; y < 300; ++y)
        {
            const float l = luminance (img.getPixelAt (ox + 60, oy + y));
            if (l > bestLum)
            {
                bestLum = l;
                best = y;
            }
        }
        return best;
    };
    const int low = markRow (0), mid = markRow (16), high = markRow (32);
    EXPECT_NEAR (150, mid, 3);
    EXPECT_GT (low, mid + 60);
    EXPECT_LT (high, mid - 60);
    // The wheel stays clear of the switch below its crop.
    for (int x = 0; x < 120; ++x)
        EXPECT_EQ (0, img.getPixelAt ((16 % 11) * 120 + x, (16 / 11) * 300 + 295).getAlpha());
}

TEST (Artwork, PlugsShowTheirCableColourAndStayInsideTheCarriedArea)
{
    struct P
    {
        const char* file;
        juce::uint32 body;
    };
    const P plugs[] = { { "plug_red.png", 0xffb3231c },    { "plug_blue.png", 0xff2452a8 },
                        { "plug_yellow.png", 0xffd8a21e }, { "plug_green.png", 0xff2f8a3c },
                        { "plug_white.png", 0xffd9d8d2 },  { "plug_black.png", 0xff1c1c1e } };
    for (const auto& p : plugs)
    {
        SCOPED_TRACE (p.file);
        const auto img = loadImage (p.file);
        ASSERT_TRUE (img.isValid());
        // The grip's side, below the boot, averaged over a patch, is the cable's own colour.
        float rgb[3] = { 0, 0, 0 };
        int n = 0;
        for (int y = 126; y <= 134; ++y)
            for (int x = 68; x <= 100; ++x)
            {
                const auto c = img.getPixelAt (x, y);
                EXPECT_EQ (255, c.getAlpha());
                rgb[0] += c.getFloatRed();
                rgb[1] += c.getFloatGreen();
                rgb[2] += c.getFloatBlue();
                ++n;
            }
        const auto grip = juce::Colour::fromFloatRGBA (rgb[0] / (float) n, rgb[1] / (float) n, rgb[2] / (float) n,
                                                       1.0f);
        const auto body = juce::Colour (p.body);
        EXPECT_LT (std::abs (grip.getHue() - body.getHue()) * (body.getSaturation() > 0.2f ? 1.0f : 0.0f), 0.06f);
        EXPECT_LT (std::abs (luminance (grip) - luminance (body)), 60.0f);
        // The top, where the cable's end is drawn, is solid.
        EXPECT_EQ (255, img.getPixelAt (84, 92).getAlpha());
        // A carried plug is drawn at 0.56 of its size and repainted within 30 view pixels either
        // side of the mouse and 45 above it: outside x 33 to 137 and above y 38 it would leave
        // trails.
        for (int y = 0; y < 168; ++y)
            for (int x = 0; x < 168; ++x)
                if (x < 33 || x > 137 || y < 38)
                {
                    ASSERT_EQ (0, img.getPixelAt (x, y).getAlpha()) << x << ", " << y;
                }
    }
}

TEST (Artwork, PanelHasSocketsAndJackHolesAtTheTablePositions)
{
    const auto img = loadImage ("background.png");
    ASSERT_TRUE (img.isValid());
    for (int k = 0; k < numKnobs; ++k)
    {
        const auto p = panelToImage (knobInfos[k].x, knobInfos[k].y);
        EXPECT_LT (luminance (img.getPixelAt ((int) p.x, (int) p.y)), 25.0f) << knobInfos[k].id;
        // The printed scale or position labels lie outside the socket, not inside it.
        const float r = knobInfos[k].radius * 2.0f * 0.8f;
        for (int i = 0; i < 8; ++i)
        {
            const float a = juce::MathConstants<float>::twoPi * (float) i / 8.0f;
            EXPECT_LT (luminance (
                           img.getPixelAt ((int) (p.x + r * std::cos (a)), (int) (p.y + r * std::sin (a) * 0.978f))),
                       40.0f)
                << knobInfos[k].id;
        }
    }
    for (int j = 0; j < numJacks; ++j)
    {
        // The socket hole sits in the nut, raised a little above the jack's point.
        const auto p = panelToImage (jackInfos[j].x, jackInfos[j].y);
        EXPECT_LT (luminance (img.getPixelAt ((int) p.x, (int) p.y - 2)), 20.0f) << jackInfos[j].id;
        EXPECT_GT (luminance (img.getPixelAt ((int) p.x - 22, (int) p.y - 2)), 60.0f) << jackInfos[j].id;
    }
}

// Round a jack, in image pixels (twice the view's): its printed art (nut, bush, the outputs'
// printed ring) stays inside artRadius; lettering keeps 2 px of air beyond it.
constexpr float artRadius = jackArtRadius * 2.0f, letteringClearance = artRadius + 2.0f;
// The outputs' printed ring ends inside this radius; past it, up to the art's edge, lies only the
// art's faint shadow, never bright ink.
constexpr float printedRingOuter = 39.0f;
// The ring the editor draws round a hovered jack or a drop target reaches this far at its widest,
// so where it crosses lettering it covers no more than the outer 2.5 px of the letters' edge
// (their capitals stand 18 px high), and a name stays readable while its jack is hovered.
constexpr float hoverRingOuter = (jackRingWidth + jackRingStroke) * 0.5f * 2.0f;
static_assert (hoverRingOuter - letteringClearance <= 2.5f, "the hover ring would hide a name's letters");

// Printed lettering: names (0xe9e5d9) and tags (0xd0ccc0), fully inked, as opposed to the
// diagram's lines (0x8f8b82), the dark panel and the shadows.
// Warm, pale ink; the edges of small lettering need a lower brightness than its strokes.
bool isLetteringInk (juce::Colour c, float minimumLuminance = 160.0f)
{
    return luminance (c) > minimumLuminance && c.getRed() >= c.getBlue() && c.getRed() - c.getBlue() < 60;
}

juce::Point<float> jackCentre (int j) { return panelToImage (jackInfos[j].x, jackInfos[j].y); }

TEST (Artwork, LetteringStaysClearOfEveryJack)
{
    const auto img = loadImage ("background.png");
    ASSERT_TRUE (img.isValid());
    const int reach = (int) std::ceil (letteringClearance) + 1;
    for (int j = 0; j < numJacks; ++j)
    {
        const auto c = jackCentre (j);
        int inked = 0;
        juce::Point<int> first;
        for (int y = (int) c.y - reach; y <= (int) c.y + reach; ++y)
            for (int x = (int) c.x - reach; x <= (int) c.x + reach; ++x)
            {
                // Pixel centres, as the renderer samples them.
                const float d = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (c);
                if (d < printedRingOuter || d > letteringClearance)
                    continue;
                if (isLetteringInk (img.getPixelAt (x, y)) && inked++ == 0)
                    first = { x, y };
            }
        EXPECT_EQ (0, inked) << jackInfos[j].id << ": lettering on the jack, first at " << first.toString();
    }
}

// Names stand above the jacks, in the ESP row below them (its LEDs stand above) and under
// PHONES, which stands closer under SIGNAL OUT than the rows stand to each other.
bool nameBelow (int j)
{
    const juce::String id (jackInfos[j].id);
    return id.startsWith ("esp_") || id == "phones_out";
}

TEST (Artwork, EveryJackNameSitsRightOutsideItsJack)
{
    const auto img = loadImage ("background.png");
    ASSERT_TRUE (img.isValid());
    for (int j = 0; j < numJacks; ++j)
    {
        const bool below = nameBelow (j);
        const auto c = jackCentre (j);
        const float nearEdge = letteringClearance, farEdge = nearEdge + 22.0f;
        int inked = 0;
        for (float d = nearEdge; d <= farEdge; d += 1.0f)
            for (float dx = -25.0f; dx <= 25.0f; dx += 1.0f)
                if (isLetteringInk (img.getPixelAt ((int) (c.x + dx), (int) (below ? c.y + d : c.y - d))))
                    ++inked;
        EXPECT_GT (inked, 20) << jackInfos[j].id;
    }
}

TEST (Artwork, NeighbouringJackNamesInARowStandApart)
{
    // Between the names of two neighbouring jacks of a row runs a gap of bare panel as wide as a
    // word space at least, so that two names never read as one.
    const auto img = loadImage ("background.png");
    ASSERT_TRUE (img.isValid());
    constexpr int minimumGap = 10;
    int pairs = 0;
    for (int j = 0; j < numJacks; ++j)
    {
        const auto a = jackCentre (j);
        int next = -1;
        for (int k = 0; k < numJacks; ++k)
        {
            const auto b = jackCentre (k);
            if (k != j && nameBelow (k) == nameBelow (j) && std::abs (b.y - a.y) < 1.0f && b.x > a.x
                && (next < 0 || b.x < jackCentre (next).x))
                next = k;
        }
        if (next < 0)
            continue;
        const auto b = jackCentre (next);
        // The band the names' capitals stand in.
        const float nearEdge = letteringClearance, farEdge = nearEdge + 20.0f;
        int gap = 0, widest = 0;
        for (int x = (int) a.x; x <= (int) b.x; ++x)
        {
            bool inked = false;
            for (float d = nearEdge; d <= farEdge && ! inked; d += 1.0f)
                inked = isLetteringInk (img.getPixelAt (x, (int) (nameBelow (j) ? a.y + d : a.y - d)));
            gap = inked ? 0 : gap + 1;
            widest = std::max (widest, gap);
        }
        EXPECT_GE (widest, minimumGap) << jackInfos[j].id << " and " << jackInfos[next].id;
        ++pairs;
    }
    EXPECT_GE (pairs, 20);
}

// The first line of lettering met going from y in the direction dy (+1 down, -1 up) within the
// columns x0 to x1: the run of rows that hold ink, counting a pixel as ink from about a third of
// its coverage so that the antialiased top and bottom rows count as a whole.
struct LetteringRun
{
    int start, rows;
};
LetteringRun letteringRunFrom (const juce::Image& img, int x0, int x1, int y, int dy, int searchRows)
{
    auto rowInked = [&] (int row)
    {
        for (int x = x0; x <= x1; ++x)
        {
            if (isLetteringInk (img.getPixelAt (x, row), 100.0f))
                return true;
        }
        return false;
    };
    int start = y;
    while (std::abs (start - y) < searchRows && ! rowInked (start))
        start += dy;
    int run = 0;
    while (rowInked (start + dy * run))
        ++run;
    return { start, run };
}

TEST (Artwork, JackNamesAndKnobCaptionsReadAtTheOpeningSize)
{
    // Measured as on a screenshot of the window at its opening size: capitals at least
    // namePrintCapPx screen pixels high, less half an image pixel for the antialiased edges.
    const float minimumRows = namePrintCapPx / (openingScale * 0.5f) - 0.5f;
    const auto panel = loadImage ("background.png"), ext = loadImage ("background_ext.png");
    ASSERT_TRUE (panel.isValid() && ext.isValid());
    for (int j = 0; j < numJacks; ++j)
    {
        // A name of two lines is measured by its lower line.
        const auto c = jackCentre (j);
        const int dy = nameBelow (j) ? 1 : -1;
        const int rows = letteringRunFrom (panel, (int) c.x - 20, (int) c.x + 20,
                                           (int) (c.y + (float) dy * letteringClearance), dy, 12)
                             .rows;
        EXPECT_GE ((float) rows, minimumRows) << jackInfos[j].id << ": " << rows << " rows";
    }
    struct Caption
    {
        const juce::Image* image;
        const char* id;
        juce::Point<float> pivot;
        float radius;
        bool underUnit; // the scale's unit stands between the knob and its caption
    };
    std::vector<Caption> captions;
    for (int k = 0; k < numKnobs; ++k)
        if (juce::String (knobInfos[k].id) != "volume") // captioned over the knob
            captions.push_back ({ &panel, knobInfos[k].id, panelToImage (knobInfos[k].x, knobInfos[k].y),
                                  knobInfos[k].radius * 2.0f, false });
    for (const auto& k : extKnobInfos)
        captions.push_back ({ &ext, k.id, panelToImage (k.x, k.y), k.radius * 2.0f,
                              k.steps == 0 && settingIsDecibels (settingInfos()[(size_t) findSetting (k.id)]) });
    for (const auto& cap : captions)
    {
        // The first lettering under the knob's middle: its figures stand to the sides.
        const int x0 = (int) cap.pivot.x - 10, x1 = (int) cap.pivot.x + 10;
        auto run = letteringRunFrom (*cap.image, x0, x1, (int) (cap.pivot.y + cap.radius * 0.978f) + 2, 1, 60);
        if (cap.underUnit)
            run = letteringRunFrom (*cap.image, x0, x1, run.start + run.rows, 1, 20);
        EXPECT_GE ((float) run.rows, minimumRows) << cap.id << ": " << run.rows << " rows";
    }
}

// A pixel at the heart of a stroke of lettering: it and its eight neighbours are all ink. The
// thin leaders from a mark to its label never fill such a block.
bool insideLetterStroke (const juce::Image& img, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (! isLetteringInk (img.getPixelAt (x + dx, y + dy)))
                return false;
    return true;
}

// Where a press turns a rotary switch, nothing is printed but its marks: the position labels
// stand outside the hit circle, on both panels.
void expectSwitchLabelsClearOfHitCircle (const juce::Image& img, juce::Point<float> pivot, float r, float hitFactor,
                                         const char* id)
{
    const juce::Point<float> centre (pivot.x, pivot.y - knobHitLift * r);
    const float reach = hitFactor * r;
    int inked = 0;
    juce::Point<int> first;
    for (int y = (int) (centre.y - reach); y <= (int) (centre.y + reach); ++y)
        for (int x = (int) (centre.x - reach); x <= (int) (centre.x + reach); ++x)
        {
            const juce::Point<float> p ((float) x + 0.5f, (float) y + 0.5f);
            // Beyond the marks (which end 9.5 px outside the cap) and inside the hit circle.
            if (p.getDistanceFrom (centre) >= reach || p.getDistanceFrom (pivot) < r + 12.0f)
                continue;
            if (insideLetterStroke (img, x, y) && inked++ == 0)
                first = { x, y };
        }
    EXPECT_EQ (0, inked) << id << ": lettering inside the hit circle, first at " << first.toString();
}

TEST (Artwork, SwitchLabelsStandOutsideTheKnobsHitCircles)
{
    const auto panel = loadImage ("background.png"), ext = loadImage ("background_ext.png");
    ASSERT_TRUE (panel.isValid() && ext.isValid());
    int switches = 0;
    for (int k = 0; k < numKnobs; ++k)
        if (knobInfos[k].steps > 0)
        {
            expectSwitchLabelsClearOfHitCircle (panel, panelToImage (knobInfos[k].x, knobInfos[k].y),
                                                knobInfos[k].radius * 2.0f, panelKnobHitFactor, knobInfos[k].id);
            ++switches;
        }
    for (const auto& k : extKnobInfos)
        if (k.steps > 0)
        {
            expectSwitchLabelsClearOfHitCircle (ext, panelToImage (k.x, k.y), k.radius * 2.0f, extKnobHitFactor, k.id);
            ++switches;
        }
    EXPECT_EQ (4 + 14, switches);
}

TEST (Artwork, TuningKnobsMarkTheirCentreWithAWedge)
{
    // Over the scale's centre the tuning knobs have a wedge as wide as a figure; every other
    // continuous knob has at most its thin tick there.
    const auto img = loadImage ("background.png");
    ASSERT_TRUE (img.isValid());
    int marked = 0;
    for (int k = 0; k < numKnobs; ++k)
    {
        if (knobInfos[k].steps > 0)
            continue;
        const auto pivot = panelToImage (knobInfos[k].x, knobInfos[k].y);
        const float r = knobInfos[k].radius * 2.0f;
        const int y = juce::roundToInt (pivot.y - (r + 6.0f) * 0.978f);
        const bool wide = isLetteringInk (img.getPixelAt ((int) pivot.x - 3, y))
                          && isLetteringInk (img.getPixelAt ((int) pivot.x + 3, y));
        EXPECT_EQ (knobIsBipolar (k), wide) << knobInfos[k].id;
        marked += wide ? 1 : 0;
    }
    EXPECT_EQ (2, marked);
}

// The marks of a knob's scale: separate runs of ink along an arc just outside the cap, from the
// lowest to the highest pointer angle.
int countScaleMarks (const juce::Image& img, juce::Point<float> pivot, float r, float angleMin, float angleMax)
{
    int marks = 0;
    bool inMark = false;
    for (float a = angleMin - 2.0f; a <= angleMax + 2.0f; a += 0.25f)
    {
        const float rad = juce::degreesToRadians (a), d = r + 2.5f;
        const auto c = img.getPixelAt (juce::roundToInt (pivot.x + d * std::sin (rad)),
                                       juce::roundToInt (pivot.y - d * std::cos (rad) * 0.978f));
        const bool ink = luminance (c) > 80.0f;
        if (ink && ! inMark)
            ++marks;
        inMark = ink;
    }
    return marks;
}

TEST (Artwork, LevelSettingsReadInDecibelsOnTheirScales)
{
    // A decibel knob has a mark every 3 dB of its setting's range; the others 21 marks (0 to 10,
    // or -5 to +5, in halves).
    const auto img = loadImage ("background_ext.png");
    ASSERT_TRUE (img.isValid());
    int decibelKnobs = 0;
    for (const auto& k : extKnobInfos)
    {
        if (k.steps > 0)
            continue;
        const auto& s = settingInfos()[(size_t) findSetting (k.id)];
        const int expected = settingIsDecibels (s) ? juce::roundToInt ((s.max - s.min) / 3.0f) + 1 : 21;
        EXPECT_EQ (expected, countScaleMarks (img, panelToImage (k.x, k.y), k.radius * 2.0f, k.angleMin, k.angleMax))
            << k.id;
        decibelKnobs += settingIsDecibels (s) ? 1 : 0;
    }
    EXPECT_EQ (2, decibelKnobs);
}

TEST (Artwork, ExtensionsPanelHasASocketUnderEveryKnobAndTheUnlitLed)
{
    const auto img = loadImage ("background_ext.png");
    ASSERT_TRUE (img.isValid());
    // The knob grid of the extensions panel: rows at 118, 280 and 442 panel units.
    const float grid[][2] = { { 88, 118 },   { 206, 118 },  { 324, 118 },  { 88, 280 },   { 206, 280 },  { 324, 280 },
                              { 88, 442 },   { 206, 442 },  { 324, 442 },  { 480, 118 },  { 598, 118 },  { 480, 280 },
                              { 598, 280 },  { 480, 442 },  { 598, 442 },  { 755, 118 },  { 873, 118 },  { 755, 280 },
                              { 873, 280 },  { 755, 442 },  { 1030, 118 }, { 1148, 118 }, { 1030, 280 }, { 1148, 280 },
                              { 1305, 118 }, { 1423, 118 }, { 1541, 118 }, { 1305, 280 }, { 1423, 280 }, { 1541, 280 },
                              { 1423, 442 } };
    EXPECT_EQ (31, (int) std::size (grid));
    for (auto& k : grid)
    {
        const auto p = panelToImage (k[0], k[1]);
        EXPECT_LT (luminance (img.getPixelAt ((int) p.x, (int) p.y)), 25.0f) << k[0] << ", " << k[1];
    }
    // The LED's lens is dark red, ringed by its bezel.
    const auto led = panelToImage (384.0f, 34.0f, 2.0f);
    const auto lens = img.getPixelAt ((int) led.x, (int) led.y);
    EXPECT_GT (lens.getRed(), lens.getGreen() + 15);
    EXPECT_LT (luminance (lens), 70.0f);
}

TEST (Artwork, LitLedIsARoundRedLightFadingToNothing)
{
    const auto img = loadImage ("led_on.png");
    ASSERT_TRUE (img.isValid());
    const auto centre = img.getPixelAt (30, 30);
    EXPECT_EQ (255, centre.getAlpha());
    EXPECT_GT (centre.getRed(), 230);
    const auto rim = img.getPixelAt (38, 30);
    EXPECT_GT (rim.getRed(), rim.getBlue() + 100);
    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (59, 0), juce::Point<int> (0, 59),
                    juce::Point<int> (59, 59), juce::Point<int> (30, 0) })
        EXPECT_EQ (0, img.getPixelAt (p.x, p.y).getAlpha()) << p.toString();
}
} // namespace
