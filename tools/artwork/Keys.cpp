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
    for (auto area : { juce::Rectangle<float> (0.0f, 60.0f, bedLeft, h - 60.0f), juce::Rectangle<float> (bedRight, 60.0f, w - bedRight, h - 60.0f) })
    {
        juce::ColourGradient cheek (juce::Colour (0xff26272a), area.getX(), area.getY(), juce::Colour (0xff141416), area.getX(), area.getBottom(), false);
        g.setGradientFill (cheek);
        g.fillRect (area);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (area.getX(), area.getY(), area.getWidth(), 1.5f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRect (bedLeft - 3.0f, 60.0f, 3.0f, h - 60.0f);
    g.fillRect (bedRight, 60.0f, 3.0f, h - 60.0f);

    // The lower edge blends into the bar below.
    juce::ColourGradient bottom (juce::Colours::transparentBlack, 0.0f, h - 6.0f, juce::Colour (0xff17171a), 0.0f, h, false);
    g.setGradientFill (bottom);
    g.fillRect (0.0f, h - 6.0f, w, 6.0f);
}

void drawWheelSlot (juce::Graphics& g)
{
    // The slot around the wheel: a chrome-edged opening a little smaller than the wheel frames'
    // tread, so that the frames (drawn one pixel higher than the crop) always cover it.
    const juce::Rectangle<float> opening (123.0f, 180.0f, 98.0f, 285.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (opening.expanded (11.0f).translated (3.0f, 4.0f), 12.0f);
    juce::ColourGradient bezel (juce::Colour (0xff8c8c8a), opening.getX(), opening.getY() - 12.0f,
                                juce::Colour (0xff232325), opening.getRight(), opening.getBottom() + 12.0f, false);
    bezel.addColour (0.5, juce::Colour (0xff3c3c3e));
    g.setGradientFill (bezel);
    g.fillRoundedRectangle (opening.expanded (9.0f), 10.0f);
    g.setColour (juce::Colour (0xff050506));
    g.fillRoundedRectangle (opening.expanded (3.0f), 4.0f);
    // The wheel itself at rest, as the frames show it (centre mark in the middle).
    const auto frame = renderWheelFrame (0.0f);
    g.drawImage (frame, wheelCrop.getX(), wheelCrop.getY() + 1, wheelFrameW, wheelFrameH - 2, 0, 1, wheelFrameW, wheelFrameH - 2);
}

void drawLeftEnd (juce::Graphics& g)
{
    drawWheelSlot (g);
    drawSwitch (g, { 172.0f, 514.1f }, false);
    const auto label = font (Weight::semiBold, 20.0f, 0.1f);
    printText (g, "CONTROL", label, 172.0f, 116.0f, 0.5f, colours::print);
    printText (g, "WHEEL", label, 172.0f, 142.0f, 0.5f, colours::print);
    // Travel marks beside the slot.
    g.setColour (colours::printDim);
    for (int i = -2; i <= 2; ++i)
    {
        const float y = 323.5f - (float) i * 62.0f;
        const float len = i == 0 ? 16.0f : 9.0f;
        g.fillRect (238.0f, y - 1.2f, len, 2.4f);
    }
    const auto small = font (Weight::semiBold, 18.0f, 0.06f);
    printText (g, "+", font (Weight::bold, 26.0f), 262.0f, 199.0f, 0.0f, colours::printDim);
    printText (g, "0", small, 262.0f, 323.5f, 0.0f, colours::printDim);
    printText (g, juce::String::fromUTF8 ("\xe2\x88\x92"), font (Weight::bold, 26.0f), 262.0f, 447.0f, 0.0f, colours::printDim);
    printText (g, "MOM.", label, 230.0f, 500.0f, 0.0f, colours::print);
    printText (g, "SWITCH", label, 230.0f, 526.0f, 0.0f, colours::print);
}

void drawWhiteKey (juce::Graphics& g, const KeyExtent& k, bool pressed)
{
    const auto hull = keyHull (k);
    g.saveState();
    g.reduceClipRegion (hull);
    const float top = whiteTop, bottom = whiteBottom;
    // A pressed key sinks: its back end drops into the shadow under the rail and its front lip
    // narrows.
    const float sink = pressed ? 7.0f : 0.0f;
    g.setColour (juce::Colour (0xff2a2826));
    g.fillRect (k.left, top, k.right - k.left, bottom - top);
    juce::ColourGradient ivory (juce::Colour (0xffc9c6bd), 0.0f, top + sink, juce::Colour (0xfff4f2ea), 0.0f, top + 170.0f, false);
    ivory.addColour (0.92, juce::Colour (0xfff6f4ee));
    ivory.point2.y = bottom;
    g.setGradientFill (ivory);
    const float lip = pressed ? 6.0f : 12.0f;
    g.fillRect (k.left, top + sink, k.right - k.left, bottom - top - sink - lip);
    // Soft side shading, lit from the left.
    juce::ColourGradient side (juce::Colours::white.withAlpha (0.25f), k.left, 0.0f, juce::Colours::black.withAlpha (0.0f), k.left + 18.0f, 0.0f, false);
    g.setGradientFill (side);
    g.fillRect (k.left, top, 18.0f, bottom - top);
    juce::ColourGradient sideR (juce::Colours::black.withAlpha (0.0f), k.right - 14.0f, 0.0f, juce::Colours::black.withAlpha (0.14f), k.right, 0.0f, false);
    g.setGradientFill (sideR);
    g.fillRect (k.right - 14.0f, top, 14.0f, bottom - top);
    // Rounded front edge.
    juce::ColourGradient front (juce::Colour (0xfffbfaf6), 0.0f, bottom - lip, juce::Colour (0xffb9b6ad), 0.0f, bottom, false);
    g.setGradientFill (front);
    g.fillRect (k.left, bottom - lip, k.right - k.left, lip);
    if (pressed)
    {
        juce::ColourGradient back (juce::Colours::black.withAlpha (0.55f), 0.0f, top, juce::Colours::transparentBlack, 0.0f, top + sink + 14.0f, false);
        g.setGradientFill (back);
        g.fillRect (k.left, top, k.right - k.left, sink + 14.0f);
    }
    g.restoreState();
}

void drawBlackKeyShadow (juce::Graphics& g, const KeyExtent& k)
{
    // The raised black key throws a soft shadow to the lower right onto the white keys: a stack
    // of faint, growing outlines.
    for (int i = 0; i < 8; ++i)
    {
        const float grow = 2.0f * (float) i;
        g.setColour (juce::Colours::black.withAlpha (0.045f));
        g.fillRoundedRectangle (k.left + 5.0f - grow * 0.5f, blackTop + 8.0f - grow * 0.5f,
                                k.right - k.left + 4.0f + grow, blackBottom - blackTop + 12.0f + grow, 4.0f + grow);
    }
}

void drawBlackKey (juce::Graphics& g, const KeyExtent& k, bool pressed)
{
    const auto hull = keyHull (k);
    g.saveState();
    g.reduceClipRegion (hull);
    const float top = blackTop, bottom = blackBottom, w = k.right - k.left;
    const float sink = pressed ? 6.0f : 0.0f;
    const float slope = pressed ? 18.0f : 30.0f; // the sloped front, seen shorter when pressed
    g.setColour (juce::Colour (0xff050506));
    g.fillRect (k.left, top, w, bottom - top);
    // Sides: narrow bevels, the left one catching light.
    const float bevel = 7.0f;
    juce::ColourGradient body (juce::Colour (0xff2a2a2d), k.left, 0.0f, juce::Colour (0xff0c0c0d), k.right, 0.0f, false);
    g.setGradientFill (body);
    g.fillRect (k.left, top + sink, w, bottom - top - sink);
    // Top face.
    const juce::Rectangle<float> face (k.left + bevel, top + sink + 2.0f, w - 2.0f * bevel, bottom - top - sink - slope - 2.0f);
    juce::ColourGradient fg (juce::Colour (0xff1b1b1e), 0.0f, face.getY(), juce::Colour (0xff26262a), 0.0f, face.getBottom(), false);
    fg.addColour (0.75, juce::Colour (0xff2f2f33));
    g.setGradientFill (fg);
    g.fillRect (face);
    // Satin sheen along the top face, left of centre.
    // (built up in thin bands so that it fades in smoothly from the back of the key)
    const int bands = 24;
    for (int i = 0; i < bands; ++i)
    {
        const float t = (float) (i + 1) / (float) bands;
        juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.0f), face.getX(), 0.0f, juce::Colours::white.withAlpha (0.0f), face.getRight(), 0.0f, false);
        sheen.addColour (0.3, juce::Colours::white.withAlpha (0.11f * t * t));
        g.setGradientFill (sheen);
        const float y0 = face.getY() + face.getHeight() * (0.2f + 0.8f * (float) i / (float) bands);
        g.fillRect (face.getX(), y0, face.getWidth(), face.getHeight() * 0.8f / (float) bands + 0.5f);
    }
    // Sloped front, lit from above.
    juce::ColourGradient fr (juce::Colour (0xff4a4a4f), 0.0f, face.getBottom(), juce::Colour (0xff18181a), 0.0f, bottom, false);
    g.setGradientFill (fr);
    g.fillRect (k.left + 2.0f, face.getBottom(), w - 4.0f, bottom - face.getBottom());
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.fillRect (face.getX(), face.getBottom(), face.getWidth(), 1.5f);
    if (pressed)
    {
        juce::ColourGradient back (juce::Colours::black.withAlpha (0.7f), 0.0f, top, juce::Colours::transparentBlack, 0.0f, top + sink + 10.0f, false);
        g.setGradientFill (back);
        g.fillRect (k.left, top, w, sink + 10.0f);
    }
    g.restoreState();
}

void drawKeyFronts (juce::Graphics& g)
{
    // Below the key tops: the front faces of the white keys, in shadow.
    for (const auto& k : keyExtents())
    {
        if (k.black)
            continue;
        juce::ColourGradient fr (juce::Colour (0xff8d8a83), 0.0f, whiteBottom, juce::Colour (0xff3a3936), 0.0f, whiteBottom + 12.0f, false);
        g.setGradientFill (fr);
        g.fillRect (k.left + 0.5f, whiteBottom, k.right - k.left - 1.0f, 12.0f);
    }
}
} // namespace

juce::Image renderKeys (bool pressed)
{
    juce::Image img (juce::Image::RGB, keysWidth, keysHeight, true);
    juce::Graphics g (img);
    drawBackdrop (g);
    drawLeftEnd (g);
    drawKeyFronts (g);
    for (const auto& k : keyExtents())
        if (! k.black)
            drawWhiteKey (g, k, pressed);
    for (const auto& k : keyExtents())
        if (k.black)
            drawBlackKeyShadow (g, k);
    for (const auto& k : keyExtents())
        if (k.black)
            drawBlackKey (g, k, pressed);
    return img;
}
} // namespace art
