// The images' own PNG decoder: the same pixels as JUCE's reader for every embedded image, at once
// or on first use, and damaged data read as safely as JUCE's reader reads it.

#include "EmbeddedResources.h"
#include "PngDecoding.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Copies the embedded bytes into a block of their own; a null from findResource gives an empty
// block, so an unknown identifier reaches the decoders as zero bytes rather than as a null pointer
// with a size.
juce::MemoryBlock resourceData (const char* identifier)
{
    int size = 0;
    const char* data = findResource (identifier, size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// The first row and column where two images' pixels differ, or an empty string.
std::string firstDifference (const juce::Image& expected, const juce::Image& actual)
{
    // Format and size are checked first because the row loop reads width times pixelStride bytes
    // from both images, which would run past a smaller image's rows.
    if (expected.getFormat() != actual.getFormat() || expected.getWidth() != actual.getWidth()
        || expected.getHeight() != actual.getHeight())
        return "format or size";
    const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (actual, juce::Image::BitmapData::readOnly);
    // Each row is compared whole, and only a row that differs is walked pixel by pixel, so the
    // answer names the leftmost differing pixel of the topmost differing row; the compare covers
    // the pixels only, not any padding at the end of a line.
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) != 0)
            for (int x = 0; x < a.width; ++x)
                if (std::memcmp (a.getPixelPointer (x, y), b.getPixelPointer (x, y), (size_t) a.pixelStride) != 0)
                    return "pixel " + std::to_string (x) + ", " + std::to_string (y);
    // The tests compare the result with "", so a failure prints where the images part.
    return {};
}

// Encodes with JUCE's own PNG writer, so the tests can build PNG input from images they draw.
juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

TEST (PngDecoding, EveryEmbeddedImageGetsJucesPixelsAtOnceAndOnFirstUse)
{
    int images = 0;
    for (int i = 0; i < resourceIdentifierCount(); ++i)
    {
        const juce::String id (resourceIdentifiers()[i]);
        // Only resources whose identifiers end in "_png" are decoded; all others are skipped
        // uncounted.
        if (! id.endsWith ("_png"))
            continue;
        SCOPED_TRACE (id);
        ++images;
        const auto data = resourceData (id.toRawUTF8());
        // JUCE's reader gives the expected pixels; if it cannot read a resource, the test stops
        // there, since comparing against a null image would prove nothing.
        const auto expected = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        ASSERT_TRUE (expected.isValid());
        EXPECT_EQ ("", firstDifference (expected, decodePng (data.getData(), data.getSize())));

        // Format and bounds are asked for before firstDifference opens the pixel data, so they
        // test what the image reports before its pixels are first used.
        const auto lazy = decodePngWhenFirstUsed (data.getData(), data.getSize());
        ASSERT_TRUE (lazy.isValid());
        EXPECT_EQ (expected.getFormat(), lazy.getFormat());
        EXPECT_EQ (expected.getBounds(), lazy.getBounds());
        EXPECT_EQ ("", firstDifference (expected, lazy));
    }
    // The count fails the test if a PNG resource is added, dropped or renamed, rather than quietly
    // testing fewer images.
    EXPECT_EQ (15, images);
}

TEST (PngDecoding, AnImageDecodedOnFirstUseCanBeDrawnAndDrawnOn)
{
    juce::Image source (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (source);
        // Half-transparent fill (alpha 0x80 in JUCE's ARGB order), so the round trip has to keep
        // partial alpha, not only opaque pixels.
        g.fillAll (juce::Colour (0x80402010));
        g.setColour (juce::Colours::white);
        // The white rectangle spans x 10 to 29 and y 5 to 14, so pixel (20, 10) lies inside it and
        // outside the red square drawn later.
        g.fillRect (10, 5, 20, 10);
    }
    const auto data = pngOf (source);

    // Drawn first: the pixels are decoded for the drawing, which gives what the decoded image gives.
    auto drawn = [] (const juce::Image& image)
    {
        // A cleared canvas the size of the source, so drawing at 0, 0 covers it pixel for pixel.
        juce::Image canvas (juce::Image::ARGB, 40, 30, true);
        juce::Graphics g (canvas);
        g.drawImageAt (image, 0, 0);
        return canvas;
    };
    const auto lazyDrawn = drawn (decodePngWhenFirstUsed (data.getData(), data.getSize()));
    EXPECT_EQ ("", firstDifference (drawn (decodePng (data.getData(), data.getSize())), lazyDrawn));
    // The white rectangle is opaque, so it stays pure white when drawn over the clear canvas.
    EXPECT_EQ (juce::Colours::white, lazyDrawn.getPixelAt (20, 10));

    // Drawn on first: the drawing lands on the decoded pixels.
    auto other = decodePngWhenFirstUsed (data.getData(), data.getSize());
    {
        juce::Graphics g (other);
        g.setColour (juce::Colours::red);
        // The red square covers x and y 0 to 4, so (2, 2) is red.
        g.fillRect (0, 0, 5, 5);
    }
    EXPECT_EQ (juce::Colours::red, other.getPixelAt (2, 2));
    // (20, 10) lies outside the red square and must still hold the source's white, so drawing on
    // the image kept the decoded pixels beneath it instead of starting from a blank image.
    EXPECT_EQ (source.getPixelAt (20, 10), other.getPixelAt (20, 10));
}

TEST (PngDecoding, DamagedDataGivesNoImageOrAClearedOneOfItsSize)
{
    juce::Image source (juce::Image::RGB, 64, 48, true);
    {
        juce::Graphics g (source);
        // A gradient gives rows that differ from one another, so rows decoded in the wrong place
        // would show.
        g.setGradientFill (
            juce::ColourGradient (juce::Colours::orange, 0.0f, 0.0f, juce::Colours::navy, 64.0f, 48.0f, false));
        g.fillAll();
    }
    const auto whole = pngOf (source);
    // The whole file must decode exactly; otherwise the damaged cases below would show nothing.
    EXPECT_EQ ("", firstDifference (source, decodePng (whole.getData(), whole.getSize())));

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        // Whether enough of the header survives for the image decoded on first use to report its
        // size.
        bool headerReads;
    };
    // sizeof counts the terminating nul, so the block holds the text and one zero byte.
    const char notAnImage[] = "not an image at all";
    const Case cases[] = {
        { "cut short in the pixel rows", juce::MemoryBlock (whole.getData(), whole.getSize() - 40), true },
        { "cut short in the header", juce::MemoryBlock (whole.getData(), 20), false },
        { "no PNG", juce::MemoryBlock (notAnImage, sizeof (notAnImage)), false },
        { "nothing", juce::MemoryBlock(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Decoding at once gives a null image for every damaged case.
        EXPECT_TRUE (decodePng (c.data.getData(), c.data.getSize()).isNull());
        const auto lazy = decodePngWhenFirstUsed (c.data.getData(), c.data.getSize());
        // A stop here skips the pixel checks, which need an image of the source's size.
        ASSERT_EQ (c.headerReads, lazy.isValid());
        if (! c.headerReads)
            continue;
        EXPECT_EQ (source.getBounds(), lazy.getBounds());
        // Two opposite corners and a middle pixel must read as opaque black, the cleared state of
        // an RGB image, which has no alpha to hold zero.
        for (const juce::Point<int> p :
             { juce::Point<int> (0, 0), juce::Point<int> (63, 47), juce::Point<int> (30, 20) })
            EXPECT_EQ (juce::Colour (0xff000000), lazy.getPixelAt (p.x, p.y)) << p.toString();
    }
}
