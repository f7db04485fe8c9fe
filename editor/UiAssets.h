#pragma once
// The editor's one shared, read-only set of decoded images and interface geometry, built from the
// embedded resources the first time any view asks for it and kept until the program exits.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

// A sprite sheet of square knob frames, row by row; frame k shows the pointer k * 360 / frames
// degrees clockwise from straight up.
struct Filmstrip
{
    juce::Image image;
    int size = 0;
    int frames = 1;
    int cols = 1;
    float anchorX = 0.0f; // the knob pivot inside a frame, in pixels
    float anchorY = 0.0f;
};

// One on-screen key: its index from the lowest key and its outline in keyboard-image pixels.
struct KeyShape
{
    int note = 0;
    bool black = false;
    juce::Path hull;
};

struct UiAssets
{
    // The set, built on the first call (thread-safe); later calls return it at once.
    static const UiAssets& get();

    juce::Image background;
    juce::Image backgroundExt;
    juce::Image ledOn;
    juce::Image keysUp;
    juce::Image keysDown;
    juce::Image wheelImage;
    juce::Image switchDown;

    std::vector<KeyShape> keyShapes;
    juce::Rectangle<int> wheelCrop;
    juce::Rectangle<int> switchCrop;
    int wheelFrames = 1;
    int wheelCols = 1;
    int wheelFrameWidth = 1;
    int wheelFrameHeight = 1;

    Filmstrip knobSmall;
    Filmstrip knobBig;

    // One entry per cable colour name, a null image when its resource is missing.
    std::map<juce::String, juce::Image> plugImages;
    float plugAnchorX = 0.0f;
    float plugAnchorY = 0.0f;
    float plugSize = 0.0f;
    float plugTopZ = 52.0f; // height of a plug's top above the panel, panel units

    // The tilted panel's projection.
    float u0 = -46.0f;
    float v0 = -58.0f;
    float cosTheta = 0.978f;
    float sinTheta = 0.208f;
    float pxPerUnit = 2.0f;
    int width = 3384; // panel image size in pixels (twice the panel views)
    int height = 1187;

    // A panel point (u, v) raised h units above the surface, in view pixels.
    juce::Point<float> panelToView (float u, float v, float h = 0.0f) const noexcept;

    // Builds the set from a parsed geometry document and an image source; the program's set uses
    // the embedded resources, tests hand in damaged documents and missing images. The source is
    // called for all images at once, from a thread for each.
    static UiAssets build (const juce::var& geometry, const std::function<juce::Image (const char*)>& loadImage);
};

// The embedded image with this identifier, or a null image when it is missing or does not decode.
juce::Image loadImageResource (const char* identifier);

// A rectangle from an array of exactly four numbers; anything else gives an empty rectangle.
juce::Rectangle<int> readRect (const juce::var& value);

// Draws the frame of a knob whose pointer stands at angleDegrees (clockwise from straight up),
// with the strip's anchor on the point (x, y) in view pixels, at half the strip's size.
void drawKnob (juce::Graphics& g, const Filmstrip& strip, float x, float y, float angleDegrees);

// A lit LED at point p in view pixels with a level from 0 to 1: a red glow of the given radius
// whose centre alpha is level * glowFactor, then the lit LED image at the level's opacity.
void drawLitLed (juce::Graphics& g, const juce::Image& ledOn, juce::Point<float> p, float level, float glowFactor,
                 float glowRadius);

// Where drawKnob draws a knob whose anchor stands on (x, y).
juce::Rectangle<int> knobBounds (const Filmstrip& strip, float x, float y) noexcept;

// The frame drawKnob picks for an angle.
int knobFrameForAngle (const Filmstrip& strip, float angleDegrees) noexcept;
