/*
 * Builds the editor's one shared set of UI assets: embedded PNGs decoded into images, plus
 * geometry read from the embedded JSON. UiAssets::get builds it once, from the parsed geometry and
 * the embedded images. build decodes all the images in parallel first, then reads each block of
 * geometry with fallbacks for missing keys. The drawing helpers at the end turn panel coordinates
 * into view pixels, pick knob filmstrip frames and draw knobs and lit LEDs. Source images are
 * drawn at half their pixel size.
 */
#include "UiAssets.h"

#include "EmbeddedResources.h"
#include "PngDecoding.h"

#include <cmath>
#include <cstring>
#include <future>

namespace
{
// A property of an object value; void when the value is no object or lacks the key.
juce::var child (const juce::var& block, const char* key)
{
    if (auto* object = block.getDynamicObject())
        return object->getProperty (key);
    return {};
}

float readNumber (const juce::var& block, const char* key, float fallback)
{
    const auto v = child (block, key);
    // Read through double, so both integer and floating-point JSON values convert.
    return v.isVoid() ? fallback : (float) (double) v;
}

int readInt (const juce::var& block, const char* key, int fallback)
{
    const auto v = child (block, key);
    return v.isVoid() ? fallback : (int) v;
}

void readFilmstrip (Filmstrip& strip, const juce::var& geometry, const char* blockName)
{
    const auto block = child (geometry, blockName);
    // A missing block leaves size at 0, so drawKnob draws nothing; frames and cols default to 1 so
    // frame arithmetic never divides by zero.
    strip.size = readInt (block, "size", 0);
    strip.frames = readInt (block, "frames", 1);
    strip.cols = readInt (block, "cols", 1);
    strip.anchorX = readNumber (block, "anchorX", 0.0f);
    strip.anchorY = readNumber (block, "anchorY", 0.0f);
}

juce::var parseEmbeddedGeometry()
{
    int size = 0;
    const char* data = findResource ("ui_json", size);
    if (data == nullptr || size <= 0)
        return {};
    // Text that is no valid JSON parses to a void value, and every read below then takes its
    // fallback.
    return juce::JSON::parse (juce::String::fromUTF8 (data, size));
}

// The extensions panel stays hidden until its tab is chosen, so its background is decoded when
// it is first drawn rather than while the window opens.
constexpr const char* extPanelBackgroundId = "background_ext_png";

juce::Image loadEmbeddedImage (const char* identifier)
{
    // Every other image is decoded at once; only the extension panel background waits until first
    // use.
    if (std::strcmp (identifier, extPanelBackgroundId) != 0)
        return loadImageResource (identifier);
    int size = 0;
    const char* data = findResource (identifier, size);
    return data != nullptr && size > 0 ? decodePngWhenFirstUsed (data, (size_t) size) : juce::Image();
}
} // namespace

juce::Image loadImageResource (const char* identifier)
{
    int size = 0;
    const char* data = findResource (identifier, size);
    if (data == nullptr || size <= 0)
        return {};
    return decodePng (data, (size_t) size);
}

juce::Rectangle<int> readRect (const juce::var& value)
{
    const auto* array = value.getArray();
    // Anything but an array of exactly four numbers gives an empty rectangle.
    if (array == nullptr || array->size() != 4)
        return {};
    return { (int) (*array)[0], (int) (*array)[1], (int) (*array)[2], (int) (*array)[3] };
}

namespace
{
void decodeImages (UiAssets& a, const std::function<juce::Image (const char*)>& loadImage)
{
    // The images make up most of the work of opening the window: each is decoded on a thread of
    // its own while the others are.
    std::vector<std::pair<juce::String, juce::Image*>> images {
        { "background_png", &a.background },  { extPanelBackgroundId, &a.backgroundExt },
        { "keys_up_png", &a.keysUp },         { "keys_down_png", &a.keysDown },
        { "wheel_png", &a.wheelImage },       { "switch_down_png", &a.switchDown },
        { "led_on_png", &a.ledOn },           { "knob_small_png", &a.knobSmall.image },
        { "knob_big_png", &a.knobBig.image },
    };
    // One image per plug colour, keyed by the colour name.
    for (const char* colour : { "black", "red", "blue", "yellow", "green", "white" })
        images.push_back ({ "plug_" + juce::String (colour) + "_png", &a.plugImages[colour] });
    std::vector<std::future<juce::Image>> decoded;
    for (const auto& image : images)
        decoded.push_back (
            std::async (std::launch::async, [&loadImage, id = image.first] { return loadImage (id.toRawUTF8()); }));
    // Results are taken in the order the threads were started, and all are waited for before
    // returning, so the reference to loadImage held by the threads stays valid.
    for (size_t i = 0; i < images.size(); ++i)
        *images[i].second = decoded[i].get();
}

void readPanelView (UiAssets& a, const juce::var& panel)
{
    // Each missing key keeps the value the assets already had.
    a.u0 = readNumber (panel, "u0", a.u0);
    a.v0 = readNumber (panel, "v0", a.v0);
    a.cosTheta = readNumber (panel, "cosTheta", a.cosTheta);
    a.sinTheta = readNumber (panel, "sinTheta", a.sinTheta);
    a.pxPerUnit = readNumber (panel, "pxPerUnit", a.pxPerUnit);
    a.width = readInt (panel, "width", a.width);
    a.height = readInt (panel, "height", a.height);
}

void readPlugs (UiAssets& a, const juce::var& plugs)
{
    a.plugAnchorX = readNumber (plugs, "anchorX", 0.0f);
    a.plugAnchorY = readNumber (plugs, "anchorY", 0.0f);
    a.plugSize = readNumber (plugs, "size", 0.0f);
    // A missing topZ reads as 52, while the other plug values read as 0.
    a.plugTopZ = readNumber (plugs, "topZ", 52.0f);
}

// A key's outline from its list of [x, y] points; a point that is not a pair of finite numbers
// is passed over.
juce::Path readHull (const juce::var& points)
{
    juce::Path hull;
    const auto* list = points.getArray();
    if (list == nullptr)
        return hull;
    // Path::isEmpty stays true after a lone startNewSubPath, so the first point is tracked here
    // rather than asked of the path.
    bool started = false;
    // Points that are not pairs, or not finite, are skipped without breaking the outline, so the
    // remaining points still join up.
    for (const auto& point : *list)
    {
        const auto* xy = point.getArray();
        if (xy == nullptr || xy->size() != 2)
            continue;
        const juce::Point<float> p ((float) (double) (*xy)[0], (float) (double) (*xy)[1]);
        if (! std::isfinite (p.x) || ! std::isfinite (p.y))
            continue;
        if (started)
            hull.lineTo (p);
        else
            hull.startNewSubPath (p);
        started = true;
    }
    // A list with no usable point gives an empty path, with no subpath left open.
    if (started)
        hull.closeSubPath();
    return hull;
}

// Every element of the list makes a key, one that is no object a blank one.
std::vector<KeyShape> readKeyShapes (const juce::var& list)
{
    std::vector<KeyShape> shapes;
    if (const auto* elements = list.getArray())
    {
        for (const auto& element : *elements)
        {
            KeyShape shape;
            if (element.getDynamicObject() != nullptr)
            {
                shape.note = readInt (element, "note", 0);
                const auto black = child (element, "black");
                // A missing "black" means a white key.
                shape.black = black.isVoid() ? false : (bool) black;
                shape.hull = readHull (child (element, "hull"));
            }
            // Blank keys are kept, so the shapes keep the list's positions.
            shapes.push_back (std::move (shape));
        }
    }
    return shapes;
}

void readWheelAndSwitch (UiAssets& a, const juce::var& keys)
{
    a.wheelCrop = readRect (child (keys, "wheelCrop"));
    a.switchCrop = readRect (child (keys, "switchCrop"));
    const auto wheel = child (keys, "wheel");
    a.wheelFrames = readInt (wheel, "frames", 1);
    a.wheelCols = readInt (wheel, "cols", 1);
    a.wheelFrameWidth = readInt (wheel, "fw", 1);
    a.wheelFrameHeight = readInt (wheel, "fh", 1);
}
} // namespace

UiAssets UiAssets::build (const juce::var& geometry, const std::function<juce::Image (const char*)>& loadImage)
{
    // The images are decoded before any geometry is read; the geometry readers do not touch the
    // images.
    UiAssets a;
    decodeImages (a, loadImage);
    readPanelView (a, child (geometry, "background"));
    readFilmstrip (a.knobSmall, geometry, "knob_small");
    readFilmstrip (a.knobBig, geometry, "knob_big");
    readPlugs (a, child (geometry, "plugs"));
    const auto keys = child (geometry, "keys");
    a.keyShapes = readKeyShapes (child (keys, "keys"));
    readWheelAndSwitch (a, keys);
    return a;
}

const UiAssets& UiAssets::get()
{
    // A function-local static is built once even when several threads call get at once; later
    // calls return the same assets.
    static const UiAssets assets = build (parseEmbeddedGeometry(), loadEmbeddedImage);
    return assets;
}

juce::Point<float> UiAssets::panelToView (float u, float v, float h) const noexcept
{
    const float k = pxPerUnit * 0.5f;
    // k halves pxPerUnit; v is tilted by the panel angle and lifted by h. With pxPerUnit 4, u0 0
    // and u 10, x is 20.
    return { (u - u0) * k, (v - v0) * cosTheta * k - h * sinTheta * k };
}

int knobFrameForAngle (const Filmstrip& strip, float angleDegrees) noexcept
{
    const int frames = strip.frames > 0 ? strip.frames : 1;
    float a = angleDegrees;
    // One turn is added to a negative angle, so -90 degrees reads as 270; the modulo below wraps
    // anything further out of range.
    if (a < 0.0f)
        a += 360.0f;
    const float r = 1.0f / 360.0f;
    const float scaled = (float) frames * a * r;
    // An angle that is no finite number shows the first frame.
    long frame = std::isfinite (scaled) && std::abs (scaled) < 1.0e9f ? lroundf (scaled) : 0;
    // The frame wraps into range: with 64 frames, 359.9 degrees scales to 63.98, rounds to 64 and
    // wraps to frame 0.
    frame = ((frame % frames) + frames) % frames;
    return (int) frame;
}

juce::Rectangle<int> knobBounds (const Filmstrip& strip, float x, float y) noexcept
{
    const int d = (int) ((float) strip.size * 0.5f);
    // Size and anchor are halved: a 200 px frame with anchor 100 is drawn 100 px wide with its
    // corner 50 px up and left of the point.
    return { (int) (x - strip.anchorX * 0.5f), (int) (y - strip.anchorY * 0.5f), d, d };
}

void drawKnob (juce::Graphics& g, const Filmstrip& strip, float x, float y, float angleDegrees)
{
    if (! strip.image.isValid() || strip.size <= 0)
        return;
    const auto bounds = knobBounds (strip, x, y);
    // A knob outside the area being painted costs nothing (a tick repaints a few small areas).
    if (! g.clipRegionIntersects (bounds))
        return;
    // Frames run along rows: with 8 columns, frame 19 is column 3 of row 2.
    const int cols = strip.cols > 0 ? strip.cols : 1;
    const int frame = knobFrameForAngle (strip, angleDegrees);
    const int col = frame % cols, row = frame / cols;
    g.drawImage (strip.image, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), col * strip.size,
                 row * strip.size, strip.size, strip.size, false);
}

void drawLitLed (juce::Graphics& g, const juce::Image& ledOn, juce::Point<float> p, float level, float glowFactor,
                 float glowRadius)
{
    const float glow = level * glowFactor;
    // The glow alpha is clamped to 0..255: level 0.5 with factor 3 gives 1.5 and so full opacity.
    const auto alpha = (juce::uint8) (glow <= 0.0f ? 0 : (glow >= 1.0f ? 255 : juce::roundToInt (glow * 255.0f)));
    // A radial fill from full glow at p out to transparent at glowRadius.
    g.setGradientFill (
        juce::ColourGradient (juce::Colour ((juce::uint8) 0xff, (juce::uint8) 0x30, (juce::uint8) 0x18, alpha), p,
                              juce::Colour (0x00ff3018), p.translated (glowRadius, 0.0f), true));
    g.fillEllipse (p.x - glowRadius, p.y - glowRadius, glowRadius * 2.0f, glowRadius * 2.0f);

    if (ledOn.isValid())
    {
        const int w = ledOn.getWidth();
        const float quarter = (float) w / 4.0f;
        g.setOpacity (level);
        // The LED image is drawn at half its width, centred on p and one pixel lower, at the
        // level's opacity.
        g.drawImage (ledOn, (int) (p.x - quarter), (int) (p.y - quarter + 1.0f), w / 2, w / 2, 0, 0, w,
                     ledOn.getHeight());
    }
    // The opacity goes back to full so later drawing is not faded.
    g.setOpacity (1.0f);
}
