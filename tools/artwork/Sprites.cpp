// The small images drawn over the panels and the keyboard: knob filmstrips, plugs, the lit LED,
// the control-wheel filmstrip and the held momentary switch. Everything is seen from the same
// tilted viewpoint as its panel, with the light from the upper left.

#include "Art.h"

#include <cmath>

namespace art
{
namespace
{
// Fades the last rows of an image smoothly to nothing, so that a soft shadow ends inside its
// frame instead of at a hard edge.
void fadeBottomRows (juce::Image& img, int rows)
{
    juce::Image::BitmapData bd (img, juce::Image::BitmapData::readWrite);
    const int h = img.getHeight();
    for (int y = h - rows; y < h; ++y)
    {
        const float t = (float) (h - 1 - y) / (float) rows;
        const float f = t * t * (3.0f - 2.0f * t);
        for (int x = 0; x < img.getWidth(); ++x)
        {
            auto c = bd.getPixelColour (x, y);
            bd.setPixelColour (x, y, c.withMultipliedAlpha (f));
        }
    }
}

// The shadow a round part throws on the panel: its outline at every height between h0 and h1
// (image pixels, radius r0 to r1) moved by the light's offset for that height.
void addSweptShadow (juce::Path& p, juce::Point<float> foot, float r0, float h0, float r1, float h1)
{
    const int steps = 12;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        const float h = h0 + (h1 - h0) * t, r = r0 + (r1 - r0) * t;
        p.addEllipse (disc (foot + shadowOf (h), r, 0.0f, cosThetaF, sinThetaF));
    }
    p.setUsingNonZeroWinding (true);
}

// A shadow path filled at the given alpha into an image of the given size and blurred.
juce::Image softShadow (int w, int h, const juce::Path& p, float alpha, float blurRadius)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (img);
        g.setColour (juce::Colours::black.withAlpha (alpha));
        g.fillPath (p);
    }
    blur (img, blurRadius);
    return img;
}

struct KnobShape
{
    float rSkirt, hSkirt, rBody, hCap, rCap;
    float rBodyFoot, hBodyTop; // the body widens a little towards its foot and ends in a chamfer under the cap
};

KnobShape knobShape (float r)
{
    // The cap's centre lies 0.35 r above the pivot (1.68 r high at the 12 degree view), the skirt
    // stays inside the frame's room below the anchor.
    KnobShape k { 0.86f * r, 0.12f * r, 0.62f * r, knobCapHeight * r, 0.58f * r, 0.0f, 0.0f };
    k.rBodyFoot = k.rBody * 1.04f;
    k.hBodyTop = k.hCap - 0.06f * r;
    return k;
}

juce::Image knobShadow (const KnobSprite& sprite, float r)
{
    const KnobShape k = knobShape (r);
    const juce::Point<float> pivot (sprite.anchorX, sprite.anchorY);
    // The whole knob, skirt to cap, swept along the light: a darker core close to the knob and a
    // wider, fainter penumbra. The panel's printed socket carries the far end of the shadow, so
    // here it only has to fade out before the frame's bottom edge.
    juce::Path sweep;
    addSweptShadow (sweep, pivot, k.rSkirt, 0.0f, k.rSkirt, k.hSkirt);
    addSweptShadow (sweep, pivot, k.rBodyFoot, k.hSkirt, k.rBody, k.hBodyTop);
    addSweptShadow (sweep, pivot, k.rCap, k.hBodyTop, k.rCap, k.hCap);
    auto img = softShadow (sprite.size, sprite.size, sweep, 0.75f, 0.09f * r);
    fadeBottomRows (img, juce::roundToInt (0.3f * r));
    return img;
}
// One frame of a knob: its shape at the frame's size, the pivot in the frame and the angle it
// is turned to.
struct KnobPose
{
    KnobShape k;
    juce::Point<float> pivot;
    float r, angleDeg;
    bool big;
};

// The skirt: a low disc with a bevelled edge, an index line on it turning with the knob, and the
// body's shadow over it.
void drawSkirt (juce::Graphics& g, const KnobPose& pose)
{
    const auto& k = pose.k;
    const auto pivot = pose.pivot;
    const float c = cosThetaF, s = sinThetaF;
    const auto skirtTop = disc (pivot, k.rSkirt, k.hSkirt, c, s);
    g.setGradientFill (sideGradient (pivot.x - k.rSkirt, pivot.x + k.rSkirt, pivot.y, juce::Colour (0xff4a4a4d),
                                     juce::Colour (0xff232325), juce::Colour (0xff0d0d0e)));
    g.fillPath (cylinder (pivot, k.rSkirt, 0.0f, k.rSkirt, k.hSkirt, c, s));
    juce::ColourGradient skirtFace (juce::Colour (0xff3b3b3e), skirtTop.getX() + k.rSkirt * 0.3f, skirtTop.getY(),
                                    juce::Colour (0xff141415), skirtTop.getRight() - k.rSkirt * 0.2f,
                                    skirtTop.getBottom(), false);
    g.setGradientFill (skirtFace);
    g.fillEllipse (skirtTop);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawEllipse (skirtTop.reduced (1.0f), 1.2f);

    const juce::Point<float> sc (pivot.x, pivot.y - k.hSkirt * s);
    const auto p1 = onDial (sc, k.rBody + 0.04f * pose.r, pose.angleDeg, c);
    const auto p2 = onDial (sc, k.rSkirt - 0.05f * pose.r, pose.angleDeg, c);
    g.setColour (juce::Colour (0xffe6e2d6));
    g.drawLine ({ p1, p2 }, pose.big ? 4.6f : 3.6f);

    juce::Path sh;
    addSweptShadow (sh, pivot.translated (0.0f, -k.hSkirt * s), k.rBodyFoot, 0.0f, k.rBody, k.hCap - k.hSkirt);
    g.saveState();
    g.reduceClipRegion (sh);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (skirtTop);
    g.restoreState();
}

// The body: a slightly tapered cylinder with fine knurling that turns with the knob.
void drawBody (juce::Graphics& g, const KnobPose& pose)
{
    const auto& k = pose.k;
    const auto pivot = pose.pivot;
    const float c = cosThetaF, s = sinThetaF;
    const float a = juce::degreesToRadians (pose.angleDeg);
    g.setGradientFill (sideGradient (pivot.x - k.rBodyFoot, pivot.x + k.rBodyFoot, pivot.y, juce::Colour (0xff4c4c50),
                                     juce::Colour (0xff1e1e20), juce::Colour (0xff09090a)));
    const auto bodyPath = cylinder (pivot, k.rBodyFoot, k.hSkirt, k.rBody, k.hBodyTop, c, s);
    g.fillPath (bodyPath);

    g.saveState();
    g.reduceClipRegion (bodyPath);
    const int ridges = pose.big ? 48 : 40;
    for (int i = 0; i < ridges; ++i)
    {
        const float phi = a + juce::MathConstants<float>::twoPi * (float) i / (float) ridges;
        const float cp = std::cos (phi), sp = std::sin (phi);
        if (cp > -0.05f) // only the front half of the body faces the viewer
            continue;
        const float x0 = pivot.x + k.rBodyFoot * sp, x1 = pivot.x + k.rBody * sp;
        const float y0 = pivot.y - k.hSkirt * s - k.rBodyFoot * cp * c;
        const float y1 = pivot.y - k.hBodyTop * s - k.rBody * cp * c;
        const float facing = -cp;
        const float light = juce::jlimit (0.0f, 1.0f, 0.5f - 0.6f * sp);
        g.setColour (juce::Colours::black.withAlpha (0.55f * facing));
        g.drawLine (x0, y0, x1, y1, 1.6f * facing + 0.4f);
        g.setColour (juce::Colours::white.withAlpha (0.10f * light * facing));
        g.drawLine (x0 - 1.4f, y0, x1 - 1.4f, y1, 1.0f);
    }
    g.restoreState();
}

// The chamfer ring and the cap's face with its faint concentric machining; returns the face.
juce::Rectangle<float> drawCap (juce::Graphics& g, const KnobPose& pose)
{
    const auto& k = pose.k;
    const auto pivot = pose.pivot;
    const bool big = pose.big;
    const float c = cosThetaF, s = sinThetaF;
    const auto chamfer = disc (pivot, k.rBody, k.hBodyTop, c, s);
    const auto face = disc (pivot, k.rCap, k.hCap, c, s);

    juce::ColourGradient cg (big ? juce::Colour (0xffd8d8d4) : juce::Colour (0xff6a6a6e), chamfer.getX(),
                             chamfer.getY(), big ? juce::Colour (0xff3a3a3c) : juce::Colour (0xff101011),
                             chamfer.getRight(), chamfer.getBottom(), false);
    cg.addColour (0.45, big ? juce::Colour (0xff9c9c9a) : juce::Colour (0xff2c2c2f));
    g.setGradientFill (cg);
    g.fillPath (cylinder (pivot, k.rBody, k.hBodyTop, k.rCap, k.hCap, c, s));

    juce::ColourGradient fg (juce::Colour (0xff303033), face.getX() + face.getWidth() * 0.15f, face.getY(),
                             juce::Colour (0xff111113), face.getRight() - face.getWidth() * 0.1f, face.getBottom(),
                             false);
    g.setGradientFill (fg);
    g.fillEllipse (face);
    for (float rr = k.rCap * 0.2f; rr < k.rCap * 0.98f; rr += 2.2f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.018f));
        g.drawEllipse (disc (pivot, rr, k.hCap, c, s), 0.8f);
    }
    return face;
}

// The pointer painted on the cap's face, a hair proud of it.
void drawPointer (juce::Graphics& g, const KnobPose& pose)
{
    const auto& k = pose.k;
    const float c = cosThetaF, s = sinThetaF;
    const juce::Point<float> fc (pose.pivot.x, pose.pivot.y - k.hCap * s);
    const auto p1 = onDial (fc, k.rCap * 0.18f, pose.angleDeg, c);
    const auto p2 = onDial (fc, k.rCap * 0.90f, pose.angleDeg, c);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    const auto drop = shadowOf (10.0f);
    g.drawLine ({ p1 + drop, p2 + drop }, pose.big ? 6.4f : 5.2f);
    juce::Path line;
    line.startNewSubPath (p1);
    line.lineTo (p2);
    g.setColour (juce::Colour (0xfff3f0e6));
    g.strokePath (line, juce::PathStrokeType (pose.big ? 5.6f : 4.6f, juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
}

// A soft sheen from the upper left on the cap, and the light catching its rim.
void drawCapSheen (juce::Graphics& g, const KnobPose& pose, juce::Rectangle<float> face)
{
    const auto& k = pose.k;
    const float c = cosThetaF;
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.16f), face.getX() + face.getWidth() * 0.28f,
                                face.getY() + face.getHeight() * 0.22f, juce::Colours::white.withAlpha (0.0f),
                                face.getX() + face.getWidth() * 0.28f + k.rCap * 0.9f,
                                face.getY() + face.getHeight() * 0.22f, true);
    g.setGradientFill (sheen);
    g.fillEllipse (face);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    juce::Path rim;
    rim.addCentredArc (face.getCentreX(), face.getCentreY(), k.rCap - 0.8f, k.rCap * c - 0.8f, 0.0f, -2.4f, -0.5f,
                       true);
    g.strokePath (rim, juce::PathStrokeType (1.4f));
}

// The shadow is the same in every frame of a strip: drawn once for each of the two sizes.
const juce::Image& knobShadowOnce (const KnobSprite& sprite, float r)
{
    static juce::Image shadows[2];
    juce::Image& shadow = shadows[sprite.size == bigKnob.size ? 1 : 0];
    if (shadow.isNull())
        shadow = knobShadow (sprite, r);
    return shadow;
}
} // namespace

juce::Image renderKnobFrame (const KnobSprite& sprite, float r, float angleDeg)
{
    const KnobPose pose { knobShape (r), { sprite.anchorX, sprite.anchorY }, r, angleDeg, sprite.size == bigKnob.size };
    juce::Image img (juce::Image::ARGB, sprite.size, sprite.size, true);
    juce::Graphics g (img);
    g.drawImageAt (knobShadowOnce (sprite, r), 0, 0);
    drawSkirt (g, pose);
    drawBody (g, pose);
    const auto face = drawCap (g, pose);
    drawPointer (g, pose);
    drawCapSheen (g, pose, face);
    return img;
}

juce::Image renderKnobStrip (const KnobSprite& sprite, float r)
{
    const int rows = knobFrames / knobCols;
    juce::Image strip (juce::Image::ARGB, sprite.size * knobCols, sprite.size * rows, true);
    juce::Graphics g (strip);
    for (int frame = 0; frame < knobFrames; ++frame)
    {
        const auto img = renderKnobFrame (sprite, r, (float) frame * degPerFrame);
        g.drawImageAt (img, (frame % knobCols) * sprite.size, (frame / knobCols) * sprite.size);
    }
    return strip;
}

// ---------------------------------------------------------------------------------------------

juce::Image renderPlug (juce::Colour body, juce::Colour dark, bool isWhite)
{
    juce::Image img (juce::Image::ARGB, plugSize, plugSize, true);
    const juce::Point<float> pivot (plugAnchorX, plugAnchorY);
    const float c = cosThetaF, s = sinThetaF;
    // Heights in image pixels (two per panel unit): the cable leaves the boot at 136.
    const float hCollar = 12.0f, hGrip = 100.0f, hShoulder = 106.0f, hTop = plugTopZ * pxPerUnit;
    const float rCollar = 19.0f, rGrip = 25.0f, rBootBottom = 15.5f, rBootTop = 11.0f;

    {
        // Collar, grip and boot swept along the light: the plug is the tallest part on the panel
        // and throws the longest shadow, as far as the cables' own.
        juce::Path sweep;
        addSweptShadow (sweep, pivot, rGrip, hCollar, rGrip, hGrip);
        addSweptShadow (sweep, pivot, rBootBottom, hShoulder, rBootTop, hTop);
        auto shadow = softShadow (plugSize, plugSize, sweep, 0.55f, 3.0f);
        {
            const auto wide = softShadow (plugSize, plugSize, sweep, 0.25f, 6.0f);
            juce::Graphics sg (shadow);
            sg.drawImageAt (wide, 0, 0);
        }
        fadeBottomRows (shadow, 10);
        juce::Graphics g (img);
        g.drawImageAt (shadow, 0, 0);
    }

    juce::Graphics g (img);
    // Nickel collar where the plug enters the jack.
    g.setGradientFill (sideGradient (pivot.x - rCollar, pivot.x + rCollar, pivot.y, juce::Colour (0xffd6d6d2),
                                     juce::Colour (0xff8a8a88), juce::Colour (0xff3a3a3a)));
    g.fillPath (cylinder (pivot, rCollar, 0.0f, rCollar, hCollar, c, s));

    // Grip: the coloured barrel with moulded ribs.
    const juce::Colour lit = isWhite ? body.brighter (0.12f) : body.brighter (0.45f);
    g.setGradientFill (sideGradient (pivot.x - rGrip, pivot.x + rGrip, pivot.y, lit, body, dark.darker (0.3f)));
    const auto grip = cylinder (pivot, rGrip, hCollar, rGrip, hGrip, c, s);
    g.fillPath (grip);
    {
        g.saveState();
        g.reduceClipRegion (grip);
        const int ribs = 16;
        for (int i = 0; i < ribs; ++i)
        {
            const float phi = juce::MathConstants<float>::twoPi * ((float) i + 0.5f) / (float) ribs;
            const float cp = std::cos (phi), sp = std::sin (phi);
            if (cp > -0.05f)
                continue;
            const float x = pivot.x + rGrip * sp;
            const float y0 = pivot.y - hCollar * s - rGrip * cp * c;
            const float y1 = pivot.y - hGrip * s - rGrip * cp * c;
            g.setColour (juce::Colours::black.withAlpha (0.28f * -cp));
            g.drawLine (x, y0, x, y1, 2.2f * -cp + 0.4f);
            g.setColour (juce::Colours::white.withAlpha ((isWhite ? 0.25f : 0.14f) * -cp
                                                         * juce::jlimit (0.0f, 1.0f, 0.6f - sp)));
            g.drawLine (x - 2.0f, y0, x - 2.0f, y1, 1.0f);
        }
        g.restoreState();
    }

    // Shoulder: the rounded top edge of the grip, then its flat face.
    const auto gripTop = disc (pivot, rGrip - 2.5f, hShoulder, c, s);
    {
        juce::ColourGradient cg (lit, gripTop.getX(), gripTop.getY(), dark, gripTop.getRight(), gripTop.getBottom(),
                                 false);
        cg.addColour (0.5, body);
        g.setGradientFill (cg);
        g.fillPath (cylinder (pivot, rGrip, hGrip, rGrip - 2.5f, hShoulder, c, s));
        juce::ColourGradient fg (body.brighter (isWhite ? 0.05f : 0.2f), gripTop.getX(), gripTop.getY(),
                                 body.darker (0.25f), gripTop.getRight(), gripTop.getBottom(), false);
        g.setGradientFill (fg);
        g.fillEllipse (gripTop);
    }

    // Strain-relief boot in the dark shade, ending where the cable leaves.
    const auto bootTop = disc (pivot, rBootTop, hTop, c, s);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    {
        juce::Path onShoulder;
        addSweptShadow (onShoulder, pivot.translated (0.0f, -hShoulder * s), rBootBottom + 1.0f, 0.0f, rBootTop + 1.0f,
                        hTop - hShoulder);
        juce::Path face;
        face.addEllipse (gripTop);
        g.saveState();
        g.reduceClipRegion (face); // the boot's shadow lies on the grip's face only
        g.fillPath (onShoulder);
        g.restoreState();
    }
    g.setGradientFill (sideGradient (pivot.x - rBootBottom, pivot.x + rBootBottom, pivot.y,
                                     dark.brighter (isWhite ? 0.25f : 0.6f), dark, dark.darker (0.5f)));
    g.fillPath (cylinder (pivot, rBootBottom, hShoulder, rBootTop, hTop, c, s));
    {
        juce::ColourGradient tg (dark.brighter (0.4f), bootTop.getX(), bootTop.getY(), dark.darker (0.3f),
                                 bootTop.getRight(), bootTop.getBottom(), false);
        g.setGradientFill (tg);
        g.fillEllipse (bootTop);
    }
    // Highlight on the grip's face, upper left.
    juce::Path glint;
    glint.addCentredArc (gripTop.getCentreX(), gripTop.getCentreY(), gripTop.getWidth() * 0.5f - 2.5f,
                         gripTop.getHeight() * 0.5f - 2.5f, 0.0f, -2.3f, -0.5f, true);
    g.setColour (juce::Colours::white.withAlpha (isWhite ? 0.55f : 0.32f));
    g.strokePath (glint, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return img;
}

juce::Image renderLedOn()
{
    juce::Image img (juce::Image::ARGB, 60, 60, true);
    juce::Graphics g (img);
    const float cx = 30.0f, cy = 30.0f;
    juce::ColourGradient halo (juce::Colour (0xffff5a30).withAlpha (0.55f), cx, cy, juce::Colour (0x00ff3018),
                               cx + 29.0f, cy, true);
    halo.addColour (0.35, juce::Colour (0xffff3a1c).withAlpha (0.3f));
    g.setGradientFill (halo);
    g.fillEllipse (cx - 29.0f, cy - 29.0f, 58.0f, 58.0f);
    juce::ColourGradient lens (juce::Colour (0xfffff0d0), cx - 1.5f, cy - 2.0f, juce::Colour (0xffe2200e), cx + 11.0f,
                               cy, true);
    lens.addColour (0.3, juce::Colour (0xffffa060));
    lens.addColour (0.65, juce::Colour (0xffff4020));
    g.setGradientFill (lens);
    g.fillEllipse (cx - 11.0f, cy - 11.0f, 22.0f, 22.0f);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillEllipse (cx - 6.5f, cy - 7.5f, 6.0f, 4.0f);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Control wheel: a ribbed rubber wheel turning about a horizontal axis; its centre mark sits in
// the middle of the slot at value 0 and moves up as the value rises.

namespace
{
constexpr float wheelLeft = 12.0f, wheelRight = 108.0f; // frame x of the wheel's visible edges
constexpr float wheelTopY = 9.0f, wheelBottomY = 291.0f;
constexpr float wheelMaxTurn = 38.0f; // degrees of turn at full deflection
} // namespace

juce::Image renderWheelFrame (float value)
{
    juce::Image img (juce::Image::ARGB, wheelFrameW, wheelFrameH, true);
    juce::Graphics g (img);
    const float cy = (wheelTopY + wheelBottomY) * 0.5f;
    const float halfSpan = (wheelBottomY - wheelTopY) * 0.5f;
    const float visibleAngle = juce::degreesToRadians (48.0f);
    const float R = halfSpan / std::sin (visibleAngle);
    const float turn = juce::degreesToRadians (wheelMaxTurn * value);
    const float w = wheelRight - wheelLeft;

    // Rubber tread, shaded by how much each strip faces the light (above and in front).
    for (int y = (int) wheelTopY; y < (int) wheelBottomY; ++y)
    {
        const float psi = std::asin (juce::jlimit (-1.0f, 1.0f, ((float) y + 0.5f - cy) / R));
        const float facing = std::cos (psi);
        const float light = 0.55f + 0.45f * std::cos (psi + 0.35f);
        const float v = 0.09f + 0.17f * light * facing;
        juce::ColourGradient row (juce::Colour::fromFloatRGBA (v * 1.3f, v * 1.3f, v * 1.35f, 1.0f), wheelLeft, 0.0f,
                                  juce::Colour::fromFloatRGBA (v * 0.45f, v * 0.45f, v * 0.5f, 1.0f), wheelRight, 0.0f,
                                  false);
        row.addColour (0.3, juce::Colour::fromFloatRGBA (v, v, v * 1.05f, 1.0f));
        g.setGradientFill (row);
        g.fillRect (wheelLeft, (float) y, w, 1.0f);
    }
    // Ribs across the tread, every 5 degrees of the wheel.
    for (int i = -40; i <= 40; ++i)
    {
        const float psi = juce::degreesToRadians (5.0f * (float) i) - turn;
        if (std::abs (psi) > visibleAngle)
            continue;
        const float y = cy + R * std::sin (psi);
        const float facing = std::cos (psi);
        g.setColour (juce::Colours::black.withAlpha (0.6f * facing));
        g.fillRect (wheelLeft + 3.0f, y - 1.3f * facing, w - 6.0f, 2.6f * facing);
        g.setColour (juce::Colours::white.withAlpha (0.09f * facing));
        g.fillRect (wheelLeft + 3.0f, y + 1.3f * facing, w - 6.0f, 1.0f);
    }
    // The centre mark: a light stripe painted across the tread.
    {
        const float psi = -turn;
        const float y = cy + R * std::sin (psi);
        const float facing = std::cos (psi);
        g.setColour (juce::Colour (0xffe8e4d8).withAlpha (0.85f * facing));
        g.fillRect (wheelLeft + 6.0f, y - 3.0f * facing, w - 12.0f, 6.0f * facing);
    }
    // Darkened ends where the tread turns away into the slot.
    juce::ColourGradient topShade (juce::Colours::black.withAlpha (0.75f), 0.0f, wheelTopY,
                                   juce::Colours::transparentBlack, 0.0f, wheelTopY + 40.0f, false);
    g.setGradientFill (topShade);
    g.fillRect (wheelLeft, wheelTopY, w, 40.0f);
    juce::ColourGradient botShade (juce::Colours::transparentBlack, 0.0f, wheelBottomY - 50.0f,
                                   juce::Colours::black.withAlpha (0.8f), 0.0f, wheelBottomY, false);
    g.setGradientFill (botShade);
    g.fillRect (wheelLeft, wheelBottomY - 50.0f, w, 50.0f);
    return img;
}

juce::Image renderWheelStrip()
{
    juce::Image strip (juce::Image::ARGB, wheelFrameW * wheelCols,
                       wheelFrameH * ((wheelFrames + wheelCols - 1) / wheelCols), true);
    juce::Graphics g (strip);
    for (int k = 0; k < wheelFrames; ++k)
    {
        const float value = -1.0f + (float) k / 16.0f;
        g.drawImageAt (renderWheelFrame (value), (k % wheelCols) * wheelFrameW, (k / wheelCols) * wheelFrameH);
    }
    return strip;
}

// The momentary switch: a round cap in a chrome bezel, drawn at rest into the keyboard strip and
// held down in its own image.
void drawSwitch (juce::Graphics& g, juce::Point<float> centre, bool down)
{
    const float c = keysCos, s = std::sqrt (1.0f - keysCos * keysCos);
    // The bezel is small enough to leave a strip of plain panel between it and the wheel's rim.
    const float rBezel = switchBezelRadius, rHole = 28.0f, rCap = 25.0f;
    const float hCap = down ? 4.0f : 16.0f;
    if (! down)
        drawContactShadow (g, centre, rBezel, 8.0f, 0.5f, 4.0f);
    juce::ColourGradient bezel (juce::Colour (0xffd0d0cc), centre.x - 20.0f, centre.y - 30.0f,
                                juce::Colour (0xff2e2e30), centre.x + 22.0f, centre.y + 32.0f, false);
    bezel.addColour (0.5, juce::Colour (0xff707070));
    g.setGradientFill (bezel);
    g.fillEllipse (disc (centre, rBezel, 0.0f, c, s));
    g.setColour (juce::Colour (0xff060607));
    g.fillEllipse (disc (centre, rHole, 0.0f, c, s));
    // Cap side and face.
    g.setGradientFill (sideGradient (centre.x - rCap, centre.x + rCap, centre.y, juce::Colour (0xff505054),
                                     juce::Colour (0xff222224), juce::Colour (0xff0a0a0b)));
    g.fillPath (cylinder (centre, rCap, 0.0f, rCap, hCap, c, s));
    const auto face = disc (centre, rCap, hCap, c, s);
    juce::ColourGradient fg (down ? juce::Colour (0xff2a2a2d) : juce::Colour (0xff3a3a3e), face.getX() + 10.0f,
                             face.getY(), juce::Colour (0xff121214), face.getRight(), face.getBottom(), false);
    g.setGradientFill (fg);
    g.fillEllipse (face);
    juce::Path rim;
    rim.addCentredArc (face.getCentreX(), face.getCentreY(), rCap - 1.5f, rCap * c - 1.5f, 0.0f, -2.4f, -0.4f, true);
    g.setColour (juce::Colours::white.withAlpha (down ? 0.12f : 0.22f));
    g.strokePath (rim, juce::PathStrokeType (2.0f));
    if (down)
    {
        // The held cap sits deep in the bezel: shadow of the hole's rim across its upper part.
        juce::Path hole;
        hole.addEllipse (disc (centre, rHole, 0.0f, c, s));
        g.saveState();
        g.reduceClipRegion (hole);
        juce::ColourGradient sh (juce::Colours::black.withAlpha (0.55f), centre.x, centre.y - rHole * c,
                                 juce::Colours::transparentBlack, centre.x, centre.y - rHole * c + 16.0f, false);
        g.setGradientFill (sh);
        g.fillRect (disc (centre, rHole, 0.0f, c, s));
        g.restoreState();
    }
}

juce::Image renderSwitchDown()
{
    juce::Image img (juce::Image::ARGB, switchCrop.getWidth(), switchCrop.getHeight(), true);
    juce::Graphics g (img);
    // The switch centre (172, 514.1) in the crop's own pixels.
    drawSwitch (g, { 172.0f - (float) switchCrop.getX(), 514.1f - (float) switchCrop.getY() }, true);
    return img;
}
} // namespace art
