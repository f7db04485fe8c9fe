// The shared images and geometry: the embedded set, sets built from damaged documents, the panel
// projection and the knob drawing rule.

#include "UiAssets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A loader that finds every image: it returns a blank 4 × 4 image whatever the name, so builds
// through it see all images as present.
juce::Image anyImage (const char*) { return juce::Image (juce::Image::ARGB, 4, 4, true); }

// A loader that finds none: every image comes back null.
juce::Image noImage (const char*) { return {}; }

// Text that is not valid JSON parses to a void var, which build turns into the defaults, as the
// damaged-document tests show.
UiAssets fromText (const char* json, const std::function<juce::Image (const char*)>& loader = anyImage)
{
    return UiAssets::build (juce::JSON::parse (juce::String::fromUTF8 (json)), loader);
}

// The six colours the plug image map is keyed by.
const char* const plugColourNames[] = { "black", "red", "blue", "yellow", "green", "white" };

// The projection's numbers; only the tilt differs between the document and the defaults.
void expectProjection (const UiAssets& a, float cosTheta, float sinTheta)
{
    EXPECT_FLOAT_EQ (-46.0f, a.u0);
    EXPECT_FLOAT_EQ (-58.0f, a.v0);
    EXPECT_FLOAT_EQ (cosTheta, a.cosTheta);
    EXPECT_FLOAT_EQ (sinTheta, a.sinTheta);
    EXPECT_FLOAT_EQ (2.0f, a.pxPerUnit);
    EXPECT_EQ (3384, a.width);
    EXPECT_EQ (1187, a.height);
}

void expectStrip (const Filmstrip& strip, int size, int frames, int cols, float anchorX, float anchorY)
{
    EXPECT_EQ (size, strip.size);
    EXPECT_EQ (frames, strip.frames);
    EXPECT_EQ (cols, strip.cols);
    EXPECT_FLOAT_EQ (anchorX, strip.anchorX);
    EXPECT_FLOAT_EQ (anchorY, strip.anchorY);
}

// ---------------------------------------------------------------------------------------------
// The embedded set

TEST (UiAssets, EmbeddedImagesHaveTheirStoredSizes)
{
    const auto& a = UiAssets::get();
    struct Size
    {
        const char* name;
        const juce::Image& image;
        int w, h;
    };
    // The knob strips are grids of square frames. The small strip is 2688 = 16 × 168 by 1344 = 8 ×
    // 168, so it holds 16 × 8 = 128 frames; the big one is 16 × 224 by 8 × 224.
    const Size sizes[] = {
        { "background", a.background, 3384, 1187 },
        { "backgroundExt", a.backgroundExt, 3384, 1187 },
        { "ledOn", a.ledOn, 60, 60 },
        { "keysUp", a.keysUp, 3384, 589 },
        { "keysDown", a.keysDown, 3384, 589 },
        { "wheelImage", a.wheelImage, 1320, 900 },
        { "switchDown", a.switchDown, 100, 100 },
        { "knobSmall", a.knobSmall.image, 2688, 1344 },
        { "knobBig", a.knobBig.image, 3584, 1792 },
    };
    for (const auto& s : sizes)
    {
        SCOPED_TRACE (s.name);
        ASSERT_TRUE (s.image.isValid());
        EXPECT_EQ (s.w, s.image.getWidth());
        EXPECT_EQ (s.h, s.image.getHeight());
    }
    // Six plug images, each 168 pixels square, the same as the plug size in the geometry.
    ASSERT_EQ (6u, a.plugImages.size());
    for (const char* colour : plugColourNames)
    {
        SCOPED_TRACE (colour);
        const auto found = a.plugImages.find (colour);
        ASSERT_NE (a.plugImages.end(), found);
        EXPECT_EQ (168, found->second.getWidth());
        EXPECT_EQ (168, found->second.getHeight());
        EXPECT_TRUE (found->second.hasAlphaChannel());
    }
    // A second call hands back the same set without building it again.
    EXPECT_EQ (&a, &UiAssets::get());
}

TEST (UiAssets, EmbeddedGeometryHasTheDocumentsValues)
{
    const auto& a = UiAssets::get();
    // The tilt comes with the document's full precision, unlike the rounded defaults.
    expectProjection (a, 0.9781476007338057f, 0.20791169081775934f);
    expectStrip (a.knobSmall, 168, 128, 16, 84.0f, 120.0f);
    expectStrip (a.knobBig, 224, 128, 16, 112.0f, 160.0f);

    EXPECT_FLOAT_EQ (84.0f, a.plugAnchorX);
    EXPECT_FLOAT_EQ (120.0f, a.plugAnchorY);
    EXPECT_FLOAT_EQ (168.0f, a.plugSize);
    EXPECT_FLOAT_EQ (68.0f, a.plugTopZ);

    // The wheel image holds 11 columns of 120 × 300 frames in 3 rows: 11 × 120 = 1320 and 3 × 300
    // = 900 give its size, and 33 = 11 × 3. The wheel crop is one frame's size, and the switch
    // crop matches the 100 × 100 switch image.
    EXPECT_EQ (juce::Rectangle<int> (112, 173, 120, 300), a.wheelCrop);
    EXPECT_EQ (juce::Rectangle<int> (122, 464, 100, 100), a.switchCrop);
    EXPECT_EQ (33, a.wheelFrames);
    EXPECT_EQ (11, a.wheelCols);
    EXPECT_EQ (120, a.wheelFrameWidth);
    EXPECT_EQ (300, a.wheelFrameHeight);
}

TEST (UiAssets, EmbeddedKeysAre37ClosedOutlinesInKeyOrder)
{
    const auto& keys = UiAssets::get().keyShapes;
    // 37 keys, with note numbers 0 to 36 in order.
    ASSERT_EQ (37u, keys.size());
    // Black keys by their place in the octave, from C.
    const bool blackInOctave[12] = { false, true, false, true, false, false, true, false, true, false, true, false };
    // Each key's black flag follows its note modulo 12. White keys and black keys each share one
    // top, bottom and width.
    for (int n = 0; n < 37; ++n)
    {
        SCOPED_TRACE (n);
        const auto& k = keys[(size_t) n];
        EXPECT_EQ (n, k.note);
        EXPECT_EQ (blackInOctave[n % 12], k.black);
        const auto b = k.hull.getBounds();
        EXPECT_NEAR (k.black ? 94.6f : 113.0f, b.getY(), 1.0e-3f);
        EXPECT_NEAR (k.black ? 403.8f : 574.0f, b.getBottom(), 1.0e-3f);
        EXPECT_NEAR (k.black ? 85.3f : 132.5f, b.getWidth(), 0.15f);
        // The outline is a filled area, so the key's middle hits and a point beside it does not.
        EXPECT_TRUE (k.hull.contains (b.getCentre()));
        // A point one key width to the right of the centre lies outside the outline.
        EXPECT_FALSE (k.hull.contains (b.getCentre().translated (b.getWidth(), 0.0f)));
    }
    // The first key, corner cuts included.
    const auto& first = keys[0].hull;
    // The point (356.5, 113.05) lies inside the first key's bounding box, which starts at 356.4
    // and 113, yet outside the outline.
    EXPECT_FLOAT_EQ (356.4f, first.getBounds().getX());
    EXPECT_TRUE (first.contains (357.0f, 113.4f));
    EXPECT_FALSE (first.contains (356.5f, 113.05f)); // cut off the top-left corner
}

// ---------------------------------------------------------------------------------------------
// Damaged documents

void expectDefaultGeometry (const UiAssets& a)
{
    // Defaults are a rounded tilt with the same other projection numbers, and knob strips of size
    // 0 with one frame and one column. Plug geometry is zero except a top height of 52. There are
    // no keys, the crops are empty at the origin, and the wheel has one frame, one column and 1 ×
    // 1 pixels.
    expectProjection (a, 0.978f, 0.208f);
    expectStrip (a.knobSmall, 0, 1, 1, 0.0f, 0.0f);
    expectStrip (a.knobBig, 0, 1, 1, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (0.0f, a.plugAnchorX);
    EXPECT_FLOAT_EQ (0.0f, a.plugAnchorY);
    EXPECT_FLOAT_EQ (0.0f, a.plugSize);
    EXPECT_FLOAT_EQ (52.0f, a.plugTopZ);
    EXPECT_TRUE (a.keyShapes.empty());
    EXPECT_TRUE (a.wheelCrop.isEmpty() && a.wheelCrop.getPosition().isOrigin());
    EXPECT_TRUE (a.switchCrop.isEmpty() && a.switchCrop.getPosition().isOrigin());
    EXPECT_EQ (1, a.wheelFrames);
    EXPECT_EQ (1, a.wheelCols);
    EXPECT_EQ (1, a.wheelFrameWidth);
    EXPECT_EQ (1, a.wheelFrameHeight);
}

TEST (UiAssets, DocumentsWithoutGeometryGiveEveryDefault)
{
    // Empty text, non-JSON text, a top-level array, and objects whose blocks have the wrong type
    // all come out the same.
    const char* documents[] = {
        "{}",
        "this is not JSON",
        "",
        "[1, 2, 3]",
        // Blocks of the wrong type read as empty.
        R"({"background": 5, "knob_small": "big", "knob_big": [], "plugs": null, "keys": true})",
        R"({"keys": {"keys": {"note": 1}, "wheel": 7}})",
    };
    for (const char* text : documents)
    {
        SCOPED_TRACE (text);
        expectDefaultGeometry (fromText (text));
    }
}

TEST (UiAssets, MissingBlocksAndKeysTakeTheirOwnDefaults)
{
    // A document with only the small knob and part of the projection.
    const auto a = fromText (R"({"background": {"u0": -10.5, "width": 1000.9},
                                 "knob_small": {"size": 168, "frames": 128, "cols": 16, "anchorX": 84.0, "anchorY": 120.0},
                                 "plugs": {"size": 100.0}})");
    // Missing keys are filled one by one. u0 and width come from the block, v0 and height keep
    // their defaults, and 1000.9 truncates to 1000.
    EXPECT_FLOAT_EQ (-10.5f, a.u0);
    EXPECT_FLOAT_EQ (-58.0f, a.v0);
    EXPECT_EQ (1000, a.width); // fractional integers are truncated
    EXPECT_EQ (1187, a.height);
    expectStrip (a.knobSmall, 168, 128, 16, 84.0f, 120.0f);
    // The big knob's block is missing: nothing to draw with, although its image is loaded.
    expectStrip (a.knobBig, 0, 1, 1, 0.0f, 0.0f);
    // Images come from the loader whether or not their geometry block is there.
    EXPECT_TRUE (a.knobBig.image.isValid());
    // Plugs keep their size, while the anchor stays at 0 and the top height at the default 52.
    EXPECT_FLOAT_EQ (100.0f, a.plugSize);
    EXPECT_FLOAT_EQ (0.0f, a.plugAnchorX);
    EXPECT_FLOAT_EQ (52.0f, a.plugTopZ);
}

TEST (UiAssets, CropsNeedExactlyFourNumbers)
{
    struct Case
    {
        const char* json;
        juce::Rectangle<int> expected;
    };
    // Four numbers make a rectangle, truncated toward zero: 1.9, 2.5, 3.7 and −4.2 give 1, 2, 3
    // and −4 (not −5), and the negative width is kept. Three or five numbers, an empty array, a
    // string or an object give an empty rectangle at the origin.
    const Case cases[] = {
        { "[112, 173, 120, 300]", { 112, 173, 120, 300 } },
        { "[1.9, 2.5, 3.7, -4.2]", { 1, 2, 3, -4 } },
        { "[112, 173, 120]", {} },
        { "[112, 173, 120, 300, 5]", {} },
        { "[]", {} },
        { "\"112, 173, 120, 300\"", {} },
        { "{\"x\": 1}", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        EXPECT_EQ (c.expected, readRect (juce::JSON::parse (juce::String (c.json))));
        // The same text as the keys block's wheelCrop gives the same result through build.
        const auto a = fromText ((juce::String (R"({"keys": {"wheelCrop": )") + c.json + "}}").toRawUTF8());
        EXPECT_EQ (c.expected, a.wheelCrop);
    }
    // A void var also reads as an empty rectangle.
    EXPECT_EQ (juce::Rectangle<int>(), readRect (juce::var()));
}

TEST (UiAssets, KeyElementsOfEveryShapeGiveOneKeyEach)
{
    const auto a = fromText (R"({"keys": {"keys": [
        {"note": 4, "black": true, "hull": [[0, 0], [10, 0], [10, 20], [0, 20]]},
        {"note": 5, "black": false},
        7,
        "key",
        [[0, 0], [1, 1]],
        {"note": 6.9, "hull": "none"},
        {"note": 8, "hull": [[5, 5], "x", [15, 5, 1], [15, 5], [15, 15]]}
    ]}})");
    // Seven elements give seven keys, whatever each element is.
    ASSERT_EQ (7u, a.keyShapes.size());

    const auto& full = a.keyShapes[0];
    EXPECT_EQ (4, full.note);
    EXPECT_TRUE (full.black);
    EXPECT_EQ (juce::Rectangle<float> (0, 0, 10, 20), full.hull.getBounds());
    EXPECT_TRUE (full.hull.contains (5.0f, 10.0f));

    // No hull: an empty outline that nothing hits.
    EXPECT_EQ (5, a.keyShapes[1].note);
    EXPECT_TRUE (a.keyShapes[1].hull.isEmpty());
    EXPECT_FALSE (a.keyShapes[1].hull.contains (0.0f, 0.0f));

    // Elements that are no objects still take their place, as {0, white, empty}.
    for (size_t i : { 2u, 3u, 4u })
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (0, a.keyShapes[i].note);
        EXPECT_FALSE (a.keyShapes[i].black);
        EXPECT_TRUE (a.keyShapes[i].hull.isEmpty());
    }
    EXPECT_EQ (6, a.keyShapes[5].note); // truncated
    EXPECT_TRUE (a.keyShapes[5].hull.isEmpty());

    // Points that are no pairs of numbers are passed over; the rest still make the outline.
    const auto& partial = a.keyShapes[6];
    // The text "x" and the three-number point are skipped, leaving (5, 5), (15, 5) and (15, 15).
    // That triangle's bounds run 10 by 10 from (5, 5). (12, 8) lies inside because 8 < 12 puts it
    // on the inner side of the edge from (5, 5) to (15, 15).
    EXPECT_EQ (juce::Rectangle<float> (5, 5, 10, 10), partial.hull.getBounds());
    EXPECT_TRUE (partial.hull.contains (12.0f, 8.0f));
}

TEST (UiAssets, MissingImagesLeaveNullImagesAndSixPlugEntries)
{
    const auto a = fromText (
        R"({"knob_small": {"size": 168, "frames": 128, "cols": 16, "anchorX": 84.0, "anchorY": 120.0}})", noImage);
    // With the null loader every image is null, though the knob geometry is read as usual.
    for (const auto* image : { &a.background, &a.backgroundExt, &a.ledOn, &a.keysUp, &a.keysDown, &a.wheelImage,
                               &a.switchDown, &a.knobSmall.image, &a.knobBig.image })
        EXPECT_TRUE (image->isNull());
    // The map still holds all six colours, each with a null image.
    ASSERT_EQ (6u, a.plugImages.size());
    for (const char* colour : plugColourNames)
    {
        ASSERT_EQ (1u, a.plugImages.count (colour)) << colour;
        EXPECT_TRUE (a.plugImages.at (colour).isNull()) << colour;
    }

    // Drawing knobs from them changes nothing and does not crash.
    juce::Image canvas (juce::Image::ARGB, 200, 200, true);
    {
        // Null images and a strip of size 0 must draw nothing, so every pixel of the canvas stays
        // fully transparent.
        juce::Graphics g (canvas);
        for (float angle : { -150.0f, 0.0f, 150.0f })
        {
            drawKnob (g, a.knobSmall, 100.0f, 100.0f, angle);
            drawKnob (g, a.knobBig, 100.0f, 100.0f, angle);
            drawKnob (g, fromText ("{}").knobSmall, 100.0f, 100.0f, angle); // image, but no frames
        }
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (0, canvas.getPixelAt (x, y).getAlpha()) << x << ", " << y;
}

TEST (UiAssets, UnknownResourcesLoadAsNullImages)
{
    // Unknown or empty names, and a resource that exists but is not an image, load as null images.
    // A known image loads.
    EXPECT_TRUE (loadImageResource ("no_such_png").isNull());
    EXPECT_TRUE (loadImageResource ("").isNull());
    EXPECT_TRUE (loadImageResource ("ui_json").isNull()); // present, but no image
    EXPECT_TRUE (loadImageResource ("led_on_png").isValid());
}

// ---------------------------------------------------------------------------------------------
// Projection and knobs

TEST (UiAssets, PanelToViewProjectsTheTiltedPanel)
{
    const auto& a = UiAssets::get();
    struct Case
    {
        float u, v, h, x, y;
    };
    // The expectations follow x = (u − u0) · pxPerUnit / 2 and y = ((v − v0) · cosTheta − h ·
    // sinTheta) · pxPerUnit / 2. For the first case, 88 + 46 = 134 and (118 + 58) · 0.97815 =
    // 172.154.
    const Case cases[] = {
        { 88.0f, 118.0f, 0.0f, 134.0f, 172.154f },
        { 384.0f, 34.0f, 2.0f, 430.0f, 89.574f },
        { -46.0f, -58.0f, 0.0f, 0.0f, 0.0f },
        { -46.0f, -58.0f, 10.0f, 0.0f, -2.0791f },   // straight up by sinTheta per unit
        { 1646.0f, 548.8f, 0.0f, 1692.0f, 593.54f }, // the image's far corner
    };
    for (const auto& c : cases)
    {
        const auto p = a.panelToView (c.u, c.v, c.h);
        EXPECT_NEAR (c.x, p.x, 1.0e-3f) << c.u << ", " << c.v << ", " << c.h;
        EXPECT_NEAR (c.y, p.y, 1.0e-3f) << c.u << ", " << c.v << ", " << c.h;
    }
    // A panel length becomes pxPerUnit / 2 pixels a unit: a knob radius of 25.7 stays 25.7.
    EXPECT_FLOAT_EQ (25.7f, 25.7f * a.pxPerUnit * 0.5f);
    // The view is half the background: 3384 / 2 = 1692, and 1187 / 2 = 593.5 truncates to 593.
    EXPECT_EQ (1692, (int) ((float) a.width * 0.5f));
    EXPECT_EQ (593, (int) ((float) a.height * 0.5f));

    // Another geometry moves the projection with it.
    const auto other = fromText (
        R"({"background": {"u0": 0.0, "v0": 0.0, "cosTheta": 0.5, "sinTheta": 0.25, "pxPerUnit": 4.0}})");
    // With u0 and v0 at 0 and pxPerUnit 4: x = 10 · 2 = 20 and y = 10 · 0.5 · 2 − 4 · 0.25 · 2 =
    // 10 − 2.
    const auto p = other.panelToView (10.0f, 10.0f, 4.0f);
    EXPECT_FLOAT_EQ (20.0f, p.x);
    EXPECT_FLOAT_EQ (10.0f - 2.0f, p.y);
}

TEST (UiAssets, KnobFrameFollowsThePointerAngle)
{
    const auto& strip = UiAssets::get().knobSmall;
    struct Case
    {
        float angle;
        int frame;
    };
    // 128 frames share 360 degrees, 2.8125 each, and the angle rounds to the nearest frame with
    // wrapping. 1.4 is under half a frame (1.40625) and gives 0, while 1.41 gives 1. −150 / 2.8125
    // = −53.3 rounds to −53 and wraps to 75. 359 rounds to 128, which wraps to 0, and −400 gives
    // −142 + 256 = 114.
    const Case cases[] = {
        { -150.0f, 75 }, { 150.0f, 53 },  { 0.0f, 0 },  { 359.0f, 0 },    { 2.8125f, 1 }, { -2.8125f, 127 },
        { -50.0f, 110 }, { -16.7f, 122 }, { 16.7f, 6 }, { 50.0f, 18 },    { 360.0f, 0 },  { 720.0f, 0 },
        { -360.0f, 0 },  { 1.4f, 0 },     { 1.41f, 1 }, { -400.0f, 114 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.frame, knobFrameForAngle (strip, c.angle)) << c.angle;
    // An angle that is not finite gives frame 0.
    EXPECT_EQ (0, knobFrameForAngle (strip, std::nanf ("")));
    EXPECT_EQ (0, knobFrameForAngle (strip, std::numeric_limits<float>::infinity()));
}

// The strip's frame k reduced to half size by averaging 2 x 2 blocks, premultiplied.
juce::Image halfFrame (const Filmstrip& strip, int frame)
{
    // Frame k sits at column k % cols and row k / cols of the strip. Frame 75 of 16 columns starts
    // at (11 × 168, 4 × 168) = (1848, 672).
    const int d = strip.size / 2;
    juce::Image out (juce::Image::ARGB, d, d, true);
    const int ox = (frame % strip.cols) * strip.size, oy = (frame / strip.cols) * strip.size;
    const juce::Image::BitmapData src (strip.image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x)
        {
            float sum[4] = { 0, 0, 0, 0 };
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                {
                    const auto c = src.getPixelColour (ox + 2 * x + i, oy + 2 * y + j);
                    sum[0] += c.getFloatAlpha();
                    sum[1] += c.getFloatRed() * c.getFloatAlpha();
                    sum[2] += c.getFloatGreen() * c.getFloatAlpha();
                    sum[3] += c.getFloatBlue() * c.getFloatAlpha();
                }
            // Colours are averaged weighted by alpha, then divided back by the mean alpha. A block
            // with no alpha at all gives transparent black, so there is no division by zero.
            const float alpha = sum[0] / 4.0f;
            out.setPixelAt (x, y,
                            alpha <= 0.0f ? juce::Colours::transparentBlack
                                          : juce::Colour::fromFloatRGBA (sum[1] / 4.0f / alpha, sum[2] / 4.0f / alpha,
                                                                         sum[3] / 4.0f / alpha, alpha));
        }
    return out;
}

// Mean difference of premultiplied channels between the canvas at (x, y) and a frame.
float meanDifference (const juce::Image& canvas, int x0, int y0, const juce::Image& frame)
{
    double total = 0.0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const auto a = canvas.getPixelAt (x0 + x, y0 + y), b = frame.getPixelAt (x, y);
            total += std::abs (a.getFloatAlpha() - b.getFloatAlpha())
                     + std::abs (a.getFloatRed() * a.getFloatAlpha() - b.getFloatRed() * b.getFloatAlpha())
                     + std::abs (a.getFloatGreen() * a.getFloatAlpha() - b.getFloatGreen() * b.getFloatAlpha())
                     + std::abs (a.getFloatBlue() * a.getFloatAlpha() - b.getFloatBlue() * b.getFloatAlpha());
        }
    // Summed over every pixel and all four channels, then divided by both counts, so the result
    // lies between 0 and 1.
    return (float) (total / (frame.getWidth() * frame.getHeight() * 4));
}

TEST (UiAssets, DrawKnobDrawsItsFrameAtHalfSizeWithTheAnchorOnThePoint)
{
    const auto& strip = UiAssets::get().knobSmall;
    ASSERT_TRUE (strip.image.isValid());
    std::vector<juce::Image> frames;
    for (int k = 0; k < strip.frames; ++k)
        frames.push_back (halfFrame (strip, k));

    struct Case
    {
        float x, y, angle;
        int left, top, frame; // the frame's top-left corner: truncated toward zero
    };
    // The frame is drawn at half size, 84 × 84, with the anchor (84, 120) halved to (42, 60) and
    // placed on the point. So (100, 120) puts the corner at (58, 60), and (150.7, 90.9) puts it at
    // (108.7, 30.9), truncated to (108, 30).
    const Case cases[] = {
        { 100.0f, 120.0f, -150.0f, 58, 60, 75 }, { 150.7f, 90.9f, 150.0f, 108, 30, 53 },
        { 60.0f, 80.0f, 0.0f, 18, 20, 0 },       { 100.4f, 100.0f, 359.0f, 58, 40, 0 },
        { 41.5f, 59.5f, -50.0f, 0, 0, 110 }, // -0.5 truncates to 0, not -1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.angle);
        juce::Image canvas (juce::Image::ARGB, 220, 200, true);
        {
            juce::Graphics g (canvas);
            // High-quality resampling brings the scaled frame close to the 2 × 2 averages the
            // reference frames use.
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            drawKnob (g, strip, c.x, c.y, c.angle);
        }
        // Nothing outside the 84 x 84 square.
        int outside = 0;
        for (int y = 0; y < canvas.getHeight(); ++y)
            for (int x = 0; x < canvas.getWidth(); ++x)
                if (! juce::Rectangle<int> (c.left, c.top, 84, 84).contains (x, y)
                    && canvas.getPixelAt (x, y).getAlpha() > 0)
                    ++outside;
        EXPECT_EQ (0, outside);
        // The square shows the expected frame and matches it better than any other frame.
        const float own = meanDifference (canvas, c.left, c.top, frames[(size_t) c.frame]);
        // The drawn square must sit within 0.02 of the expected frame and be nearer to it than to
        // any of the other 127.
        EXPECT_LT (own, 0.02f);
        int best = -1;
        float bestDiff = 1.0e9f;
        for (int k = 0; k < strip.frames; ++k)
        {
            const float d = meanDifference (canvas, c.left, c.top, frames[(size_t) k]);
            if (d < bestDiff)
            {
                bestDiff = d;
                best = k;
            }
        }
        EXPECT_EQ (c.frame, best);
    }
}

TEST (UiAssets, DrawKnobCopesWithStripsOfOddShape)
{
    // Zero frames or columns in a damaged document never divide by zero.
    Filmstrip strip;
    // A white 20 × 20 image with zero frames and zero columns.
    strip.image = juce::Image (juce::Image::ARGB, 20, 20, true);
    strip.image.clear (strip.image.getBounds(), juce::Colours::white);
    strip.size = 20;
    strip.frames = 0;
    strip.cols = 0;
    juce::Image canvas (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (canvas);
        drawKnob (g, strip, 20.0f, 20.0f, 45.0f);
    }
    // Zero frames still give frame 0.
    EXPECT_EQ (0, knobFrameForAngle (strip, 45.0f));
    // Frame 0 at half size, 10 x 10 pixels, with the (zero) anchor on the point.
    EXPECT_GT (canvas.getPixelAt (25, 25).getAlpha(), 200);
    // At half size the frame covers 10 × 10 pixels, from the point (20, 20) to (29, 29). So (25,
    // 25) is inside, while (15, 15) and (31, 31) are outside.
    EXPECT_EQ (0, canvas.getPixelAt (15, 15).getAlpha());
    EXPECT_EQ (0, canvas.getPixelAt (31, 31).getAlpha());
}
} // namespace
