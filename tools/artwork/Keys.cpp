// The keyboard strip: 37 keys seen at the keyboard's 24 degree tilt, the control wheel in its slot
// and the momentary switch at the left end. Every key's visible top fills exactly its outline in
// "ui.json", so that the editor's clip by that outline shows the key and nothing else.

#include "Art.h"

#include <cmath>

namespace art
{
namespace
{
const juce::Colour rail (0xff1c1d1f);
const juce::Colour felt (0xff4a1717);

void drawBackdrop (juce::Graphics& g)
{
    const float w = (float) keysWidth, h = (float) keysHeight;
    juce::ColourGradient bg (juce::Colour (0xff202123), 0.0f, 0.0f, juce::Colour (0xff161719), 0.0f, h, false);
    g.setGradientFill (bg);
    g.fillAll();
    // Top edge continues the panel above; a thin dark seam between the two.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRect (0.0f, 0.0f, w, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRect (0.0f, 3.0f, w, 1.0f);

    // The key bed: a dark well from just behind the keys to the bottom edge.
    const float bedLeft = 342.0f, bedRight = 3302.0f;
    g.setColour (juce::Colour (0xff09090a));
    g.fillRect (bedLeft, 70.0f, bedRight - bedLeft, h - 70.0f);
    // Felt strip behind the keys.
    juce::ColourGradient f (felt.darker (0.5f), 0.0f, 78.0f, felt, 0.0f, 112.0f, false);
    g.setGradientFill (f);
    g.fillRect (bedLeft + 6.0f, 78.0f, bedRight - bedLeft - 12.0f, 36.0f);
    // Back rail lip above the felt.
    juce::ColourGradient lip (juce::Colour (0xff2c2d30), 0.0f, 64.0f, juce::Colour (0xff101011), 0.0f, 80.0f, false);
    g.setGradientFill (lip);
    g.fillRect (bedLeft - 6.0f, 64.0f, bedRight - bedLeft + 12.0f, 16.0f);

    // Cheek blocks at both ends.
    for (auto area : { juce::Rectangle<float> (0.0f, 60.0f, bedLeft, h - 60.0f),
                       juce::Rectangle<float> (bedRight, 60.0f, w - bedRight, h - 60.0f) })
    {
        juce::ColourGradient cheek (juce::Colour (0xff26272a), area.getX(), area.getY(), juce::Colour (0xff141416),
                                    area.getX(), area.getBottom(), false);
        g.setGradientFill (cheek);
        g.fillRect (area);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (area.getX(), area.getY(), area.getWidth(), 1.5f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRect (bedLeft - 3.0f, 60.0f, 3.0f, h - 60.0f);
    g.fillRect (bedRight, 60.0f, 3.0f, h - 60.0f);

    // The lower edge blends into the bar below.
    juce::ColourGradient bottom (juce::Colours::transparentBlack, 0.0f, h - 6.0f, juce::Colour (0xff17171a), 0.0f, h,
                                 false);
    g.setGradientFill (bottom);
    g.fillRect (0.0f, h - 6.0f, w, 6.0f);
}

void drawWheelSlot (juce::Graphics& g)
{
    // The slot around the wheel: a chrome-edged opening a little smaller than the wheel frames'
    // tread, so that the frames (drawn one pixel higher than the crop) always cover it.
    // Its rim is narrower at the bottom, where the momentary switch's bezel sits close below.
    const juce::Rectangle<float> opening (123.0f, 180.0f, 98.0f, 285.0f);
    const auto rim = opening.expanded (9.0f).withTrimmedBottom (3.0f);
    const auto drop = shadowOf (10.0f);
    for (int i = 0; i < 6; ++i)
    {
        // A soft shadow, thrown a little down and to the right.
        const float grow = 1.5f * (float) i;
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        g.fillRoundedRectangle (rim.expanded (grow).translated (drop.x, drop.y).withTrimmedBottom (0.6f * grow),
                                10.0f + grow);
    }
    juce::ColourGradient bezel (juce::Colour (0xff8c8c8a), opening.getX(), opening.getY() - 12.0f,
                                juce::Colour (0xff232325), opening.getRight(), opening.getBottom() + 12.0f, false);
    bezel.addColour (0.5, juce::Colour (0xff3c3c3e));
    g.setGradientFill (bezel);
    g.fillRoundedRectangle (rim, 10.0f);
    g.setColour (juce::Colour (0xff050506));
    g.fillRoundedRectangle (opening.expanded (3.0f).withTrimmedBottom (1.0f), 4.0f);
    // The wheel itself at rest, as the frames show it (centre mark in the middle).
    const auto frame = renderWheelFrame (0.0f);
    g.drawImage (frame, wheelCrop.getX(), wheelCrop.getY() + 1, wheelFrameW, wheelFrameH - 2, 0, 1, wheelFrameW,
                 wheelFrameH - 2);
}

void drawLeftEnd (juce::Graphics& g, Layout& layout)
{
    drawWheelSlot (g);
    drawSwitch (g, { 172.0f, 514.1f }, false);
    const auto label = fontWithCap (Weight::semiBold, smallestPrintCapPx, 0.1f);
    printText (g, layout, "CONTROL", label, 172.0f, 116.0f, 0.5f, colours::print);
    printText (g, layout, "WHEEL", label, 172.0f, 142.0f, 0.5f, colours::print);
    // Travel marks beside the slot.
    g.setColour (colours::printDim);
    for (int i = -2; i <= 2; ++i)
    {
        const float y = 323.5f - (float) i * 62.0f;
        const float len = i == 0 ? 16.0f : 9.0f;
        g.fillRect (238.0f, y - 1.2f, len, 2.4f);
    }
    const auto small = fontWithCap (Weight::semiBold, smallestPrintCapPx, 0.06f);
    printText (g, layout, "+", font (Weight::bold, 26.0f), 262.0f, 199.0f, 0.0f, colours::printDim);
    printText (g, layout, "0", small, 262.0f, 323.5f, 0.0f, colours::printDim);
    printText (g, layout, juce::String::fromUTF8 ("\xe2\x88\x92"), font (Weight::bold, 26.0f), 262.0f, 447.0f, 0.0f,
               colours::printDim);
    printText (g, layout, "MOM.", label, 230.0f, 500.0f, 0.0f, colours::print);
    printText (g, layout, "SWITCH", label, 230.0f, 526.0f, 0.0f, colours::print);
}

// How far the front of a pressed key drops, in image pixels of height, and how high a black key
// stands above the white keys' tops.
constexpr float keyDip = 34.0f;
constexpr float blackKeyHeight = 48.0f;

// Darkens a band with a horizontal gradient from alpha a0 at x0 to a1 at x1.
void shadeAcross (juce::Graphics& g, float x0, float a0, float x1, float a1, float top, float bottom)
{
    juce::ColourGradient cg (juce::Colours::black.withAlpha (a0), x0, 0.0f, juce::Colours::black.withAlpha (a1), x1,
                             0.0f, false);
    g.setGradientFill (cg);
    g.fillRect (juce::jmin (x0, x1), top, std::abs (x1 - x0), bottom - top);
}

float smooth (float e0, float e1, float x)
{
    const float t = juce::jlimit (0.0f, 1.0f, (x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Paints a key pixel by pixel from a shading function of the pixel centre, clipped to the hull.
template <typename Shade>
void paintKey (juce::Graphics& g, const KeyExtent& k, float top, float bottom, Shade shade)
{
    const int x0 = (int) std::floor (k.left), x1 = (int) std::ceil (k.right);
    const int y0 = (int) std::floor (top), y1 = (int) std::ceil (bottom);
    juce::Image img (juce::Image::ARGB, x1 - x0, y1 - y0, true);
    {
        juce::Image::BitmapData bd (img, juce::Image::BitmapData::writeOnly);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                bd.setPixelColour (x - x0, y - y0, shade ((float) x + 0.5f, (float) y + 0.5f));
    }
    g.saveState();
    g.reduceClipRegion (keyHull (k));
    g.setOpacity (1.0f); // a translucent colour set before would make the key translucent
    g.drawImageAt (img, x0, y0);
    g.restoreState();
}

juce::Colour ivory (float l)
{
    return juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, 0.975f * l), juce::jlimit (0.0f, 1.0f, 0.965f * l),
                                        juce::jlimit (0.0f, 1.0f, 0.93f * l), 1.0f);
}

void drawWhiteKey (juce::Graphics& g, const KeyExtent& k, bool pressed)
{
    const float top = whiteTop, bottom = whiteBottom, w = k.right - k.left;
    // The rounded front edge: at rest a band at the bottom of the top face; a pressed key tips
    // forward about its back end, so its front edge drops and less of its rounding shows.
    const float lip = pressed ? 7.0f : 15.0f;
    const float faceBottom = bottom - lip;
    // The key to the left of a pressed one stands higher and throws a wedge of shadow onto it,
    // widest at the front, where the key has dropped furthest.
    const float wedge = shadowOf (keyDip).x * 4.0f;
    paintKey (g, k, top, bottom,
              [&] (float x, float y)
              {
        const float dl = x - k.left, dr = k.right - x;
        const float v = (y - top) / (faceBottom - top); // 0 at the back, 1 where the rounding starts
        float l;
        if (y < faceBottom)
        {
            // In the shade of the rail at the back, then evenly lit.
            l = 0.74f + 0.2f * smooth (0.0f, 0.09f, v);
            if (pressed)
            {
                // Its back end dips under the rail; the rest tips forward, turning away from the
                // light more and more towards the front. The keyboard view lays its own shade
                // over a pressed key, so the key is drawn lighter by as much: at the back it then
                // looks as it does at rest.
                l *= 1.0f - 0.6f * (1.0f - smooth (0.0f, 0.045f, v));
                // (in steps of a few rows, too small to see, which keep the strip small)
                const float t = std::floor ((y - top) / (bottom - top) * 64.0f) / 64.0f;
                const float viewShade = pressedWhiteKeyShade.top
                                        + (pressedWhiteKeyShade.bottom - pressedWhiteKeyShade.top) * t;
                l *= (1.0f - 0.22f * t * t) / (1.0f - viewShade);
            }
        }
        else
        {
            // The rounding: lit where it still faces up, turning dark as it turns down.
            const float t = (y - faceBottom) / lip;
            l = (pressed ? 0.99f : 1.02f) - (pressed ? 0.4f : 0.42f) * t * t - 0.02f * (1.0f - smooth (0.0f, 0.15f, t));
            if (pressed)
                l *= 1.0f / (1.0f - pressedWhiteKeyShade.bottom); // the view's shade, as above
        }
        // The long edges are rounded: the left one catches the light, the right one turns into
        // the shadowed gap beside the next key.
        l += 0.10f * std::exp (-dl / 1.3f) - 0.30f * std::exp (-dl / 0.5f);
        l -= 0.08f * smooth (16.0f, 2.0f, dr) + 0.30f * std::exp (-dr / 1.6f);
        if (pressed && y < faceBottom)
        {
            const float vs = std::floor (v * 48.0f) / 48.0f; // steps, as above
            const float reach = 2.0f + wedge * vs;
            if (dl < reach)
            {
                const float f = 1.0f - dl / reach;
                l *= 1.0f - (0.12f + 0.4f * vs) * f * f;
            }
        }
        juce::ignoreUnused (w);
        return ivory (l);
    });
}

// The white keys' part of the shadows that the raised black keys throw down and to the right;
// onto pressed white keys, which lie lower, they reach further.
void drawBlackKeyShadows (juce::Graphics& g, bool whiteKeysDown)
{
    const auto reach = shadowOf (blackKeyHeight + (whiteKeysDown ? 0.6f * keyDip : 0.0f));
    // A stack of faint outlines, each a little larger and further along the light: a soft edge
    // built of flat steps, which keeps the strip small.
    juce::Path stack[10];
    for (const auto& k : keyExtents())
    {
        if (! k.black)
            continue;
        for (int i = 0; i < 10; ++i)
        {
            const float t = (float) (i + 1) / 10.0f, grow = 9.0f * t;
            const auto o = reach * (0.4f + 0.6f * t);
            stack[i].addRoundedRectangle (k.left + o.x - grow * 0.5f, blackTop + o.y - grow * 0.5f,
                                          k.right - k.left + grow, blackBottom - blackTop + grow, 3.0f + grow);
        }
    }
    for (auto& p : stack)
    {
        g.setColour (juce::Colours::black.withAlpha (0.065f));
        g.fillPath (p);
    }
}

void drawBlackKey (juce::Graphics& g, const KeyExtent& k, bool pressed)
{
    const float top = blackTop, bottom = blackBottom, w = k.right - k.left;
    // The key tapers towards its top: the tilt shows both side walls as narrow strips, the left
    // one towards the light. Its front slopes down to the white keys; pressed, the front drops and
    // the slope is seen shorter.
    const float wallL = 6.0f, wallR = 8.0f;
    const float slope = pressed ? 16.0f : 30.0f;
    const float faceTop = top + (pressed ? 4.0f : 1.5f);
    const float faceBottom = bottom - slope;
    auto grey = [] (float l, float blue = 1.06f)
    {
        return juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, l), juce::jlimit (0.0f, 1.0f, l),
                                            juce::jlimit (0.0f, 1.0f, l * blue), 1.0f);
    };
    paintKey (g, k, top, bottom,
              [&] (float x, float y)
              {
        const float dl = x - k.left, dr = k.right - x;
        if (y < faceTop)
            return grey (0.015f);
        if (dl < wallL)
            return grey ((0.17f - 0.05f * (y - top) / (bottom - top)) * (0.6f + 0.4f * dl / wallL));
        if (dr < wallR)
            return grey (0.025f + 0.01f * dr / wallR);
        const float u = (dl - wallL) / (w - wallL - wallR); // across the face, 0 at its left edge
        if (y < faceBottom)
        {
            // Glossy top: near black, with the light mirrored in it as a soft band left of centre
            // that brightens towards the front; a pressed key tips forward and mirrors less of it.
            // (v steps every few rows: the gloss changes too slowly for the steps to show, and
            // repeated rows keep the image small)
            const float v = std::floor ((y - faceTop) / (faceBottom - faceTop) * 40.0f) / 40.0f;
            float l = 0.045f + 0.035f * v;
            const float band = std::exp (-std::pow ((u - 0.3f) / 0.16f, 2.0f));
            const float sharp = std::exp (-std::pow ((u - 0.22f) / 0.035f, 2.0f));
            l += (pressed ? 0.55f : 1.0f) * (band * (0.03f + 0.16f * v * v) + sharp * 0.05f * smooth (0.1f, 0.9f, v));
            l += 0.16f * std::exp (-(y - faceTop) / 1.0f); // the back edge of the face catches the light
            l += 0.08f * std::exp (-(dl - wallL) / 1.2f);
            return grey (l);
        }
        // The sloped front, facing up towards the light, with its rounded upper edge.
        const float t = (y - faceBottom) / slope;
        const float l = (pressed ? 0.16f : 0.26f) * (1.0f - 0.7f * t)
                        + (pressed ? 0.18f : 0.32f) * std::exp (-(y - faceBottom) / 1.5f);
        return grey (l * (0.85f + 0.15f * (1.0f - u)));
    });
}

void drawKeyFronts (juce::Graphics& g)
{
    // Below the key tops: the front faces of the white keys, turned away from the light, with the
    // gaps between them in deep shadow.
    for (const auto& k : keyExtents())
    {
        if (k.black)
            continue;
        juce::ColourGradient fr (juce::Colour (0xff85827b), 0.0f, whiteBottom, juce::Colour (0xff34332f), 0.0f,
                                 whiteBottom + 12.0f, false);
        g.setGradientFill (fr);
        g.fillRect (k.left + 0.5f, whiteBottom, k.right - k.left - 1.0f, 12.0f);
        shadeAcross (g, k.right - 6.0f, 0.0f, k.right - 0.5f, 0.5f, whiteBottom, whiteBottom + 12.0f);
    }
}
} // namespace

juce::Image renderKeys (bool pressed)
{
    juce::Image img (juce::Image::RGB, keysWidth, keysHeight, true);
    juce::Graphics g (img);
    Layout layout;
    drawBackdrop (g);
    drawLeftEnd (g, layout);
    drawKeyFronts (g);
    for (const auto& k : keyExtents())
        if (! k.black)
            drawWhiteKey (g, k, pressed);
    drawBlackKeyShadows (g, pressed);
    for (const auto& k : keyExtents())
        if (k.black)
            drawBlackKey (g, k, pressed);
    layout.reportCrowding (pressed ? "keys_down" : "keys_up");
    return img;
}
} // namespace art
