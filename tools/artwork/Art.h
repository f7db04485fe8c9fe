#pragma once
// Shared pieces of the artwork generator: the panel projection (the same one the editor uses,
// in image pixels, which are twice the view's pixels), the fonts, the palette and a few drawing
// helpers. Everything is drawn with JUCE's software renderer and written as PNG.

#include <juce_graphics/juce_graphics.h>

#include "PanelLayout.h"

#include <functional>
#include <vector>

namespace art
{
// ---------------------------------------------------------------------------------------------
// Geometry shared with "ui.json" and the editor.
constexpr double cosTheta = 0.9781476007338057; // cos 12 degrees: the panel tilt
constexpr double sinTheta = 0.20791169081775934;
constexpr float cosThetaF = (float) cosTheta;
constexpr float sinThetaF = (float) sinTheta;
constexpr float u0 = -46.0f;
constexpr float v0 = -58.0f;
constexpr float pxPerUnit = 2.0f;
constexpr int panelWidth = 3384;
constexpr int panelHeight = 1187;

constexpr double keysCosTheta = 0.9135454576426009; // cos 24 degrees: the keyboard tilt
constexpr float keysCos = (float) keysCosTheta;
constexpr int keysWidth = 3384;
constexpr int keysHeight = 589;

constexpr int knobFrames = 128;
constexpr int knobCols = 16;
constexpr float degPerFrame = 360.0f / (float) knobFrames;

struct KnobSprite
{
    int size;
    float anchorX, anchorY;
};
constexpr KnobSprite smallKnob { 168, 84.0f, 120.0f };
constexpr KnobSprite bigKnob { 224, 112.0f, 160.0f };
// Height of a knob's cap face above the panel, per unit of the knob's radius: the cap's centre
// is then seen 0.35 r above the pivot at the 12 degree view.
constexpr float knobCapHeight = 1.68f;

constexpr int plugSize = 168;
constexpr float plugAnchorX = 84.0f;
constexpr float plugAnchorY = 120.0f;
constexpr float plugTopZ = plugTopHeight; // panel units above the surface

constexpr int wheelFrames = 33;
constexpr int wheelCols = 11;
constexpr int wheelFrameW = 120;
constexpr int wheelFrameH = 300;
const juce::Rectangle<int> wheelCrop { 112, 173, 120, 300 };
const juce::Rectangle<int> switchCrop { 122, 464, 100, 100 };
constexpr float switchBezelRadius = 35.0f; // image pixels, of the switch's chrome ring

// A panel point (panel units, raised h units above the surface) in image pixels: the editor's
// projection with every length doubled.
inline juce::Point<float> panelToImage (float u, float v, float h = 0.0f)
{
    const float k = pxPerUnit * 0.5f;
    return { (u - u0) * k * 2.0f, ((v - v0) * cosThetaF * k - h * sinThetaF * k) * 2.0f };
}

// A panel length (units) in image pixels.
inline float unitsToImage (float units) { return units * pxPerUnit; }

// Where the panels' light throws the shadow of a point standing h image pixels above the surface
// (the generator measures heights in image pixels, two to a panel unit): the editor's offset,
// which is in view pixels, doubled.
inline juce::Point<float> shadowOf (float heightPx)
{
    const auto o = shadowOffset (heightPx / pxPerUnit);
    return { o.x * 2.0f, o.y * 2.0f };
}

// ---------------------------------------------------------------------------------------------
// Fonts, loaded from Debian's font files.
enum class Weight
{
    regular,
    medium,
    semiBold,
    bold,
    extraBold
};
bool loadFonts();
juce::Font font (Weight weight, float height, float tracking = 0.0f);
// Image pixels are this many screen pixels in the opening window.
constexpr float openingPxPerImagePx = openingScale * 0.5f;
// The font whose capitals stand capPx screen pixels high in the opening window.
juce::Font fontWithCap (Weight weight, float capPx, float tracking = 0.0f);

// ---------------------------------------------------------------------------------------------
// Palette.
namespace colours
{
const juce::Colour panel { 0xff1e1f21 };
const juce::Colour panelEdge { 0xff1d1d1f };
const juce::Colour print { printInk };       // silk-screen ink
const juce::Colour printDim { printInkDim }; // scales and secondary text
const juce::Colour printLine { 0xff8f8b82 }; // frames and diagram lines
const juce::Colour accent { 0xffd8a85a };    // warm titles
const juce::Colour socket { 0xff0b0b0c };
} // namespace colours

// ---------------------------------------------------------------------------------------------
// Drawing helpers.

float textWidth (const juce::String& text, const juce::Font& f);
float capHeight (const juce::Font& f);    // the line's ascent above the baseline
float inkCapHeight (const juce::Font& f); // the ink of a capital above the baseline
// The bounds of a line's ink, its baseline at 0.
juce::Rectangle<float> inkBounds (const juce::String& text, const juce::Font& f);
// How far a line's ink reaches below its baseline (a slash, a descender).
float inkBelowBaseline (const juce::String& text, const juce::Font& f);

// Blurs the alpha of an ARGB image in place (soft shadows).
void blur (juce::Image& image, float radius);

// Writes an image as PNG; false on failure.
bool writePng (const juce::Image& image, const juce::File& file);

// A point on the circle of radius r around a pivot at a pointer angle (degrees clockwise from
// straight up), foreshortened vertically by the given factor.
inline juce::Point<float> onDial (juce::Point<float> pivot, float r, float angleDeg, float squash)
{
    const float a = juce::degreesToRadians (angleDeg);
    return { pivot.x + r * std::sin (a), pivot.y - r * std::cos (a) * squash };
}

// An ellipse of a horizontal circle of radius r at height h above the pivot, and the outline of
// a vertical cylinder (or cone frustum) between two heights, at the given view tilt.
juce::Rectangle<float> disc (juce::Point<float> pivot, float r, float h, float squash, float sinT);
juce::Path cylinder (juce::Point<float> pivot, float r0, float h0, float r1, float h1, float squash, float sinT);
// A horizontal gradient across a cylinder's side, lit from the left.
juce::ColourGradient sideGradient (float left, float right, float y, juce::Colour lit, juce::Colour mid,
                                   juce::Colour shade);

// ---------------------------------------------------------------------------------------------
// The images.
juce::Image renderKnobStrip (const KnobSprite& sprite, float radiusPx);
juce::Image renderKnobFrame (const KnobSprite& sprite, float radiusPx, float angleDeg);
juce::Image renderPlug (juce::Colour body, juce::Colour dark, bool isWhite);
juce::Image renderLedOn();
juce::Image renderPanel();
juce::Image renderExtPanel();
juce::Image renderKeys (bool pressed);
juce::Image renderWheelStrip();
juce::Image renderSwitchDown();
juce::Image renderWheelFrame (float value);
void drawSwitch (juce::Graphics& g, juce::Point<float> centre, bool down);
juce::String makeUiJson();
bool writePreviews (const juce::File& dir);

// How an image sets the lettering round its knobs.
struct PrintStyle
{
    // Size factors of the knob captions and of the scale figures (the extensions panel has more room).
    float captionScale = 1.0f, figureScale = 1.0f;
    // The widest a knob caption may run on one line before it breaks in two (image pixels; 0: never).
    float captionMaxWidth = 0.0f;
    // The air between a knob's lowest figures and its caption (image pixels); the report wants lines
    // of lettering more than 3 px apart.
    float captionAir = 4.0f;
};

// The lettering laid out on one image and the areas it keeps clear of (knob caps with their hit
// circles, jacks with their rings and plugs), so that the generator can report print that crowds
// them or other print. printText records every line it sets.
class Layout
{
public:
    // A round area that lettering keeps out of; returns its number for exempting a knob's own figures.
    int keepClear (juce::Point<float> centre, float radius, const juce::String& what);
    void keepClear (juce::Rectangle<float> area, const juce::String& what);
    // The four sides of a printed frame.
    void keepClearOfFrame (juce::Rectangle<float> frame, const juce::String& what);
    // Notes a line of lettering as it was set, in the given font.
    void record (const juce::GlyphArrangement& line, const juce::String& text, const juce::Font& f);
    // Whether a box keeps the given air from the lettering printed so far and half of it from the
    // rectangular areas kept clear.
    bool clearOfLettering (juce::Rectangle<float> box, float air) const;
    // Writes a line for every crowded place and every line of lettering under the smallest print
    // to stderr, and returns how many there were.
    int reportCrowding (const juce::String& imageName) const;

    // Lettering printed while this is set may lie in that keep-out area (a knob's own scale figures).
    int exempt = -1;
    // The smallest cap height the report lets lettering have; it is raised to the names' while
    // jack names and knob captions print.
    float minimumCapPx = smallestPrintCapPx;

private:
    struct Printed
    {
        juce::Rectangle<float> box;
        std::vector<juce::Rectangle<float>> glyphs;
        juce::String text;
        int exempt;
        float capPx; // the capitals' height in the opening window
        float minimumCapPx;
    };
    struct KeepOut
    {
        juce::Point<float> centre;
        float radius; // 0 for a rectangle
        juce::Rectangle<float> area;
        juce::String what;
    };
    static bool crowds (const Printed& a, const Printed& b, float gap);

    std::vector<Printed> printed;
    std::vector<KeepOut> keepOuts;
};

// Text with its horizontal anchor at x (0 = left edge, 0.5 = centre, 1 = right edge) and its
// vertical centre (of the capital height) at y, recorded in the image's layout.
void printText (juce::Graphics& g, Layout& layout, const juce::String& text, const juce::Font& f, float x, float y,
                float hAnchor = 0.5f, juce::Colour c = colours::print);

// The figures of a scale from lo to hi, one every step, with minorPerMajor - 1 unmarked ticks
// between them; signed (with a true minus) when the scale runs below zero.
juce::StringArray scaleMarks (float lo, float hi, float step, int minorPerMajor);

// A caption under a knob: capital letters, centred, just below its scale.
// It keeps below printAbove, the lowest ink printed round the knob before it (its scale).
void drawKnobCaption (juce::Graphics& g, Layout& layout, const PrintStyle& style, juce::Point<float> pivot,
                      float radiusPx, const juce::String& text, bool hasLowFigures, float printAbove = 0.0f);

// Shared by both panels.
void fillPanelBackground (juce::Graphics& g, juce::uint32 seed);

// The panel's print is drawn on a layer of its own and laid onto the finished metal at the end,
// with the slight unevenness of silk-screened ink.
struct InkLayer
{
    juce::Image image { juce::Image::ARGB, panelWidth, panelHeight, true };
    juce::Graphics g { image };
    void printOnto (juce::Image& panel, juce::uint32 seed) const;
};
void drawKnobSocket (juce::Graphics& g, juce::Point<float> pivot, float radiusPx);
// A knob's scale: a tick per mark, the figures of the non-empty ones; the mark centreMark (when
// not -1) is drawn heavier with a pointer over it, and a unit (such as "dB") stands under the
// knob below the two end figures. Returns the bottom of the lettering's ink (0 without figures).
float drawScale (juce::Graphics& g, Layout& layout, const PrintStyle& style, juce::Point<float> pivot, float radiusPx,
                 float angleMin, float angleMax, const juce::StringArray& marks, bool numbered, int centreMark = -1,
                 const juce::String& unit = {});
// The labels of a rotary switch's positions, clear of the knob's hit circle (hitFactor times its
// radius round a point 0.35 radius above the pivot) and of the lettering printed before them,
// from which they keep the given air (image pixels).
void drawPositionLabels (juce::Graphics& g, Layout& layout, juce::Point<float> pivot, float radiusPx, float angleMin,
                         float angleMax, const juce::StringArray& labels, float fontHeight, float hitFactor, float air);
void drawUnlitLed (juce::Graphics& g, juce::Point<float> centre);
void drawSectionFrame (juce::Graphics& g, Layout& layout, juce::Rectangle<float> area, const juce::String& title,
                       float titleInset = 28.0f);
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float angleDeg);
// The four screws in a panel's corners (top left, top right, bottom left, bottom right), each
// turned its own way as fitted by hand.
void drawCornerScrews (juce::Graphics& g, const float (&anglesDeg)[4]);
// The soft shadow round the foot of a part standing heightPx high with a round foot of the given
// radius: darkest at the foot, thrown down and to the right by the light, fading over softness.
void drawContactShadow (juce::Graphics& g, juce::Point<float> foot, float radius, float heightPx, float alpha,
                        float softness);

// Key geometry (keyboard-image pixels).
struct KeyExtent
{
    int note;
    bool black;
    float left, right;
};
const std::vector<KeyExtent>& keyExtents();
constexpr float whiteTop = 113.0f, whiteBottom = 574.0f;
constexpr float blackTop = 94.6f, blackBottom = 403.8f;
juce::Path keyHull (const KeyExtent& key);
} // namespace art
