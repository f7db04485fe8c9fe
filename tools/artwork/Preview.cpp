// Review pictures: the images put together the way the editor shows them (knobs at their
// defaults, lit LEDs, a few cables with plugs, some keys held), at the stored size and at the
// natural size, so that the artwork can be looked at as a musician sees it.

#include "Art.h"
#include "PanelLayout.h"
#include "Parameters.h"
#include "SynthTables.h"

namespace art
{
namespace
{
// Builds the review pictures. writePreviews renders each image with the same functions that make
// the shipped files, then paints onto it what the editor adds while running: knob frames picked
// from the strips by angle, lit LEDs, plugs and sagging cables, held keys and a wheel frame. Each
// composite is saved twice, at full size and through half(), which scales to half the width and
// height (odd sizes round down) with high-quality resampling. A failed write does not stop the
// later ones; the result is true only if every write succeeded.
juce::Image half (const juce::Image& full)
{
    juce::Image img (juce::Image::RGB, full.getWidth() / 2, full.getHeight() / 2, true);
    juce::Graphics g (img);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (full, 0, 0, img.getWidth(), img.getHeight(), 0, 0, full.getWidth(), full.getHeight());
    return img;
}

// Turns an angle in degrees into a frame of the strip. Negative angles move up by 360, the angle
// is scaled to knobFrames and rounded, and the modulo wraps 360° round to frame 0. Frames are laid
// out in a grid knobCols wide, so frame f sits in column f % knobCols and row f / knobCols, and
// the sprite's anchor lands on p.
void drawKnobAt (juce::Graphics& g, const juce::Image& strip, const KnobSprite& s, juce::Point<float> p, float angle)
{
    float a = angle < 0 ? angle + 360.0f : angle;
    int frame = (int) std::lround ((float) knobFrames * a / 360.0f);
    frame = ((frame % knobFrames) + knobFrames) % knobFrames;
    g.drawImage (strip, (int) (p.x - s.anchorX), (int) (p.y - s.anchorY), s.size, s.size, (frame % knobCols) * s.size,
                 (frame / knobCols) * s.size, s.size, s.size);
}

// The glow is a radial gradient of radius 32 that fades from half-opaque red to clear. The LED
// sprite's corner is then set 30 px up and left of the point, and 2 px lower, at full opacity.
void drawLed (juce::Graphics& g, const juce::Image& led, juce::Point<float> p)
{
    juce::ColourGradient glow (juce::Colour::fromRGBA (0xff, 0x30, 0x18, 140), p.x, p.y, juce::Colour (0x00ff3018),
                               p.x + 32.0f, p.y, true);
    g.setGradientFill (glow);
    g.fillEllipse (p.x - 32.0f, p.y - 32.0f, 64.0f, 64.0f);
    g.setOpacity (1.0f);
    g.drawImageAt (led, (int) (p.x - 30.0f), (int) (p.y - 30.0f + 2.0f));
}

// The control point hangs sag below the midpoint, and a quadratic curve dips half of that. For
// jacks 200 px apart, sag = 70 + 60 = 130, so the cable's middle falls 65 px below the straight
// line. The strokes are laid widest first: the offset shadow, the dark rim, the body, then a thin
// highlight shifted up and left, which is brighter on a white cable.
void drawCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour body, juce::Colour dark,
                bool white)
{
    juce::Path p;
    const float sag = a.getDistanceFrom (b) * 0.35f + 60.0f;
    p.startNewSubPath (a);
    p.quadraticTo ((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f + sag, b.x, b.y);
    const juce::PathStrokeType::JointStyle j = juce::PathStrokeType::curved;
    const auto cap = juce::PathStrokeType::rounded;
    const auto shadow = shadowOf (plugTopZ * pxPerUnit); // the cable hangs about as high as the plug tops
    g.setColour (juce::Colours::black.withAlpha (0.22f));
    g.strokePath (p, juce::PathStrokeType (18.0f, j, cap), juce::AffineTransform::translation (shadow.x, shadow.y));
    g.setColour (dark);
    g.strokePath (p, juce::PathStrokeType (16.8f, j, cap));
    g.setColour (body);
    g.strokePath (p, juce::PathStrokeType (13.2f, j, cap));
    g.setColour (juce::Colours::white.withAlpha (white ? 0.55f : 0.32f));
    g.strokePath (p, juce::PathStrokeType (3.8f, j, cap), juce::AffineTransform::translation (-2.6f, -3.6f));
}
} // namespace

bool writePreviews (const juce::File& dir)
{
    bool ok = true;
    // Each strip is rendered once here and reused for every knob and every sheet.
    const auto smallStrip = renderKnobStrip (smallKnob, unitsToImage (knobInfos[Knob::vco1Pw].radius));
    const auto bigStrip = renderKnobStrip (bigKnob, unitsToImage (knobInfos[Knob::vco1Wave].radius));
    const auto led = renderLedOn();

    {
        auto img = renderPanel();
        juce::Graphics g (img);
        const auto defaults = defaultKnobValues();
        for (int i = 0; i < numKnobs; ++i)
        {
            const auto& k = knobInfos[i];
            // Stepped knobs store a step index, so index 2 of 5 steps gives 2/4 = 0.5 of the
            // sweep. Other defaults are already between 0 and 1.
            const float t = k.steps > 0 ? defaults[(size_t) i] / (float) (k.steps - 1) : defaults[(size_t) i];
            g.setOpacity (1.0f);
            drawKnobAt (g, k.big ? bigStrip : smallStrip, k.big ? bigKnob : smallKnob, panelToImage (k.x, k.y),
                        k.angleMin + (k.angleMax - k.angleMin) * t);
        }
        for (const auto& l : ledInfos)
            drawLed (g, led, panelToImage (l.x, l.y, ledHeight));
        struct C
        {
            int src, dst;
            juce::uint32 body, dark;
            bool white;
        };
        // src and dst index jackInfos directly, so they follow the jack table's order.
        const C cables[] = { { 27, 0, 0xffb3231c, 0xff661410, false }, { 26, 21, 0xffd9d8d2, 0xff7c7b78, true },
                             { 22, 1, 0xff2452a8, 0xff142e60, false }, { 9, 19, 0xffd8a21e, 0xff7b5c11, false },
                             { 33, 4, 0xff2f8a3c, 0xff1a4e22, false }, { 24, 7, 0xff1c1c1e, 0xff101011, false } };
        const char* names[] = { "red", "white", "blue", "yellow", "green", "black" };
        int n = 0;
        for (auto& c : cables)
        {
            const auto plug = renderPlug (juce::Colour (c.body), juce::Colour (c.dark), c.white);
            const auto a = panelToImage (jackInfos[c.src].x, jackInfos[c.src].y);
            const auto b = panelToImage (jackInfos[c.dst].x, jackInfos[c.dst].y);
            g.setOpacity (1.0f);
            g.drawImageAt (plug, (int) (a.x - plugAnchorX), (int) (a.y - plugAnchorY));
            g.drawImageAt (plug, (int) (b.x - plugAnchorX), (int) (b.y - plugAnchorY));
            // Plugs are placed by their anchor on the jack centre. The cable ends are raised by
            // the plug-top height, projected through the tilt, so the cable starts at the plug
            // tops. It is drawn after both plugs so that it lies over them.
            const float lift = plugTopZ * sinThetaF * pxPerUnit;
            drawCable (g, a.translated (0, -lift), b.translated (0, -lift), juce::Colour (c.body),
                       juce::Colour (c.dark), c.white);
            juce::ignoreUnused (names[n++]);
        }
        ok = writePng (img, dir.getChildFile ("preview_panel_full.png")) && ok;
        ok = writePng (half (img), dir.getChildFile ("preview_panel_half.png")) && ok;
    }
    {
        auto img = renderExtPanel();
        juce::Graphics g (img);
        for (const auto& e : extKnobInfos)
        {
            const int row = findSetting (e.id);
            const auto& s = settingInfos()[(size_t) row];
            // Stepped ext knobs divide the stored step index by steps - 1. Continuous ones map the
            // default from min..max onto 0..1.
            const float t = e.steps > 0 ? s.defaultValue / (float) (e.steps - 1)
                                        : (s.defaultValue - s.min) / (s.max - s.min);
            drawKnobAt (g, smallStrip, smallKnob, panelToImage (e.x, e.y), e.angleMin + (e.angleMax - e.angleMin) * t);
        }
        drawLed (g, led, panelToImage (extInputLedU, extInputLedV, ledHeight));
        ok = writePng (img, dir.getChildFile ("preview_ext_full.png")) && ok;
        ok = writePng (half (img), dir.getChildFile ("preview_ext_half.png")) && ok;
    }
    {
        auto up = renderKeys (false);
        const auto down = renderKeys (true);
        const auto wheel = renderWheelStrip();
        juce::Graphics g (up);
        for (const auto& k : keyExtents())
        {
            // Only notes with note % 7 == 3, plus note 13, are shown held. Each one is clipped to
            // its hull, painted from the pressed image, and then shaded darker towards its front
            // edge, more on black keys.
            if (k.note % 7 != 3 && k.note != 13)
                continue;
            g.saveState();
            g.reduceClipRegion (keyHull (k));
            g.setOpacity (1.0f);
            g.drawImageAt (down, 0, 0);
            const auto b = keyHull (k).getBounds();
            juce::ColourGradient cg (juce::Colours::black.withAlpha (k.black ? 0.1f : 0.06f), 0, b.getY(),
                                     juce::Colours::black.withAlpha (k.black ? 0.35f : 0.24f), 0, b.getBottom(), false);
            g.setGradientFill (cg);
            g.fillRect (b);
            g.restoreState();
        }
        // Wheel frame 24 is drawn one pixel above wheelCrop, the place where the editor shows it.
        const int frame = 24;
        g.setOpacity (1.0f);
        g.drawImage (wheel, wheelCrop.getX(), wheelCrop.getY() - 1, wheelFrameW, wheelFrameH,
                     (frame % wheelCols) * wheelFrameW, (frame / wheelCols) * wheelFrameH, wheelFrameW, wheelFrameH);
        ok = writePng (up, dir.getChildFile ("preview_keys_full.png")) && ok;
        ok = writePng (half (up), dir.getChildFile ("preview_keys_half.png")) && ok;
    }
    {
        // Sprites enlarged three times over a panel-coloured ground.
        juce::Image sheet (juce::Image::RGB, 1500, 700, true);
        juce::Graphics g (sheet);
        g.fillAll (colours::panel);
        // With the threefold scale, the coordinates below are in sprite pixels. The second knob
        // cell is column 11, row 4 of the 168 px grid.
        g.addTransform (juce::AffineTransform::scale (3.0f));
        g.drawImage (smallStrip, 0, 0, 168, 168, 0, 0, 168, 168);
        g.drawImage (smallStrip, 170, 0, 168, 168, 11 * 168, 4 * 168, 168, 168);
        g.drawImage (renderPlug (juce::Colour (0xffb3231c), juce::Colour (0xff661410), false), 340, 0, 168, 168, 0, 0,
                     168, 168);
        g.drawImageAt (led, 10, 175);
        g.drawImageAt (renderSwitchDown(), 80, 170);
        const auto wheel = renderWheelStrip();
        g.drawImage (wheel, 200, 170, 60, 150, (16 % wheelCols) * wheelFrameW, (16 / wheelCols) * wheelFrameH,
                     wheelFrameW, wheelFrameH);
        ok = writePng (sheet, dir.getChildFile ("preview_sprites.png")) && ok;
        juce::Image sheet2 (juce::Image::RGB, 1400, 700, true);
        juce::Graphics g2 (sheet2);
        g2.fillAll (colours::panel);
        g2.addTransform (juce::AffineTransform::scale (3.0f));
        g2.drawImage (bigStrip, 0, 0, 224, 224, 0, 0, 224, 224);
        // The source x works out as 18·224 mod 16·224 = 2·224, and the row as 18 / 16 = 1. This is
        // frame 18 of a strip 16 frames wide.
        g2.drawImage (bigStrip, 230, 0, 224, 224, 18 * 224 % (16 * 224), (18 / 16) * 224, 224, 224);
        ok = writePng (sheet2, dir.getChildFile ("preview_big.png")) && ok;
    }
    return ok;
}
} // namespace art
