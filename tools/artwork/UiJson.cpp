// "ui.json": the geometry that the editor reads next to the images. Written by hand so that the
// numbers keep the exact form the editor's defaults were taken from (decimal points on every
// real number, integers for sizes and counts).

#include "Art.h"

namespace art
{
namespace
{
// Formats with exactly one decimal place, so a whole number still gets its point: tenth (84.0f)
// gives "84.0".
juce::String tenth (float v) { return juce::String ((double) v, 1); }

// A two-element JSON array, for example point (1.0f, 2.5f) gives "[1.0, 2.5]".
juce::String point (float x, float y) { return "[" + tenth (x) + ", " + tenth (y) + "]"; }

// Eight points going round the key's outline, with every corner cut off: the top corners are cut
// down by a and the bottom ones up by c, and the left and right corners are cut inward by bl and
// br. For a white key from x 10 to 20 the top edge runs from 10.8 to 19.2.
juce::String hullText (const KeyExtent& k)
{
    const float top = k.black ? blackTop : whiteTop;
    const float bottom = k.black ? blackBottom : whiteBottom;
    // Black keys get deeper corner cuts than white keys, both vertically (a, c) and horizontally
    // (bl, br).
    const float a = k.black ? 0.5f : 0.3f, c = k.black ? 0.3f : 0.2f;
    const float bl = k.black ? 1.4f : 0.8f, br = k.black ? 1.3f : 0.8f;
    juce::StringArray pts { point (k.left, top + a),     point (k.left + bl, top),    point (k.right - br, top),
                            point (k.right, top + a),    point (k.right, bottom - c), point (k.right - br, bottom),
                            point (k.left + bl, bottom), point (k.left, bottom - c) };
    // The hull is an array of the eight point arrays.
    return "[" + pts.joinIntoString (", ") + "]";
}

// Writes a nested object indented for its place inside the top-level object. Only the size and
// anchors differ between the two sprites; the frame count, the columns and degPerFrame are the
// same for both.
juce::String knobBlock (const KnobSprite& s)
{
    // Integer fields go through juce::String (int), so they get no decimal point; the anchors go
    // through tenth and always get one.
    return juce::String ("{\n") + "  \"size\": " + juce::String (s.size) + ",\n"
           + "  \"frames\": " + juce::String (knobFrames) + ",\n" + "  \"cols\": " + juce::String (knobCols) + ",\n"
           + "  \"anchorX\": " + tenth (s.anchorX) + ",\n" + "  \"anchorY\": " + tenth (s.anchorY) + ",\n"
           + "  \"degPerFrame\": 2.8125\n" + " }";
}
} // namespace

juce::String makeUiJson()
{
    juce::String j;
    j << "{\n";
    j << " \"background\": {\n"
      << "  \"width\": " << panelWidth << ",\n"
      << "  \"height\": " << panelHeight << ",\n"
      << "  \"u0\": -46.0,\n"
      << "  \"v0\": -58.0,\n"
      << "  \"u1\": 1646.0,\n"
      << "  \"v1\": 548.8,\n"
      << "  \"pxPerUnit\": 2.0,\n"
      << "  \"theta\": 12.000000000000002,\n"
      << "  \"cosTheta\": 0.9781476007338057,\n"
      << "  \"sinTheta\": 0.20791169081775934\n"
      << " },\n";
    j << " \"knob_small\": " << knobBlock (smallKnob) << ",\n";
    j << " \"knob_big\": " << knobBlock (bigKnob) << ",\n";
    j << " \"plugs\": {\n"
      << "  \"anchorX\": 84.0,\n"
      << "  \"anchorY\": 120.0,\n"
      << "  \"size\": " << plugSize << ",\n"
      << "  \"topZ\": 68.0,\n"
      << "  \"sinTheta\": 0.20791169081775934\n"
      << " },\n";
    // The crop rectangles are written as integer [x, y, width, height] arrays, and the frame
    // counts and sizes come from constants as integers.
    j << " \"keys\": {\n"
      << "  \"width\": " << keysWidth << ",\n"
      << "  \"height\": " << keysHeight << ",\n"
      << "  \"theta\": 24.000000000000004,\n"
      << "  \"wheelCrop\": [" << wheelCrop.getX() << ", " << wheelCrop.getY() << ", " << wheelCrop.getWidth() << ", "
      << wheelCrop.getHeight() << "],\n"
      << "  \"switchCrop\": [" << switchCrop.getX() << ", " << switchCrop.getY() << ", " << switchCrop.getWidth()
      << ", " << switchCrop.getHeight() << "],\n"
      << "  \"wheel\": {\n"
      << "   \"frames\": " << wheelFrames << ",\n"
      << "   \"cols\": " << wheelCols << ",\n"
      << "   \"fw\": " << wheelFrameW << ",\n"
      << "   \"fh\": " << wheelFrameH << ",\n"
      << "   \"cx\": 172.0,\n"
      << "   \"cy\": 323.5,\n"
      << "   \"range\": 70.0\n"
      << "  },\n"
      << "  \"switch\": {\n"
      << "   \"cx\": 172.0,\n"
      << "   \"cy\": 514.1,\n"
      << "   \"r\": 40.0\n"
      << "  },\n"
      << "  \"keys\": [\n";
    const auto& keys = keyExtents();
    // Every key entry except the last is followed by a comma, because JSON allows no trailing
    // comma. An empty key list leaves an empty array.
    for (size_t i = 0; i < keys.size(); ++i)
    {
        j << "   {\"note\": " << keys[i].note << ", \"black\": " << (keys[i].black ? "true" : "false")
          << ", \"hull\": " << hullText (keys[i]) << "}" << (i + 1 < keys.size() ? ",\n" : "\n");
    }
    // Closes the key array, then the "keys" object, then the root object.
    j << "  ]\n"
      << " }\n"
      << "}\n";
    return j;
}
} // namespace art
