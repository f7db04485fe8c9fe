#include "PngDecoding.h"

#include <png.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace
{
struct Header
{
    bool read = false; // the header could be read
    bool ok = false;   // and the image is one the direct path takes
    bool alpha = false;
    int width = 0, height = 0;
};

struct Source
{
    const unsigned char* data;
    size_t size, offset;
};

void readFromMemory (png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<Source*> (png_get_io_ptr (png));
    if (count > source->size - source->offset)
        png_error (png, "truncated");
    std::memcpy (out, source->data + source->offset, count);
    source->offset += count;
}

void onError (png_structp png, png_const_charp) { png_longjmp (png, 1); }
void onWarning (png_structp, png_const_charp) {}

// Reads the header and, when rows is given, every row into rows[0 .. height). Only 8-bit RGB and
// RGBA without interlacing are read: their pixels need no conversion but the channel order, which
// libpng turns round as it writes the rows. The images are the program's own, linked into it, so
// the checksums that guard files against damage in transit are not computed. Plain C inside, for
// libpng's error handling jumps out of it.
bool readPng (const void* data, size_t size, Header& header, unsigned char* const* rows)
{
    Source source { static_cast<const unsigned char*> (data), size, 0 };
    png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct (png);
    if (info == nullptr || setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn (png, &source, readFromMemory);
#ifdef PNG_IGNORE_ADLER32
    png_set_option (png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_set_crc_action (png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_info (png, info);
    header.read = true;
    const auto colourType = png_get_color_type (png, info);
    header.width = (int) png_get_image_width (png, info);
    header.height = (int) png_get_image_height (png, info);
    header.alpha = colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    header.ok = png_get_bit_depth (png, info) == 8 && png_get_interlace_type (png, info) == PNG_INTERLACE_NONE
                && (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGB_ALPHA)
                && ! png_get_valid (png, info, PNG_INFO_tRNS) && header.width > 0 && header.height > 0
                && header.width < 65536 && header.height < 65536;
    if (header.ok && rows != nullptr)
    {
        png_set_bgr (png);
        png_read_image (png, const_cast<png_bytepp> (rows));
    }
    png_destroy_read_struct (&png, &info, nullptr);
    return header.ok;
}

Header readHeader (const void* data, size_t size)
{
    Header header;
    readPng (data, size, header, nullptr);
    return header;
}

bool decodeInto (const void* data, size_t size, juce::Image& target)
{
    const juce::Image::BitmapData pixels (target, juce::Image::BitmapData::writeOnly);
    std::vector<unsigned char*> rows ((size_t) pixels.height);
    for (int y = 0; y < pixels.height; ++y)
        rows[(size_t) y] = pixels.getLinePointer (y);
    Header header;
    if (! readPng (data, size, header, rows.data()) || header.width != pixels.width || header.height != pixels.height
        || header.alpha != target.hasAlphaChannel())
        return false;
    if (header.alpha)
        for (int y = 0; y < pixels.height; ++y)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (rows[(size_t) y]);
            for (int x = 0; x < pixels.width; ++x)
                p[x].premultiply(); // JUCE's own rounding, so the pixels match its reader's
        }
    return true;
}

juce::Image decodeWithJuce (const void* data, size_t size) { return juce::ImageFileFormat::loadFrom (data, size); }

juce::Image makeTarget (const Header& h)
{
    // Every row is written by the decoder, so the pixels are not cleared first.
    return juce::Image (h.alpha ? juce::Image::ARGB : juce::Image::RGB, h.width, h.height, false,
                        juce::SoftwareImageType());
}

// Pixel data that decodes on first use and then hands out the decoded image's pixels.
class DecodedOnFirstUse final : public juce::ImagePixelData
{
public:
    DecodedOnFirstUse (const void* d, size_t s, const Header& h)
        : juce::ImagePixelData (h.alpha ? juce::Image::ARGB : juce::Image::RGB, h.width, h.height), data (d), size (s),
          header (h)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return decoded().getPixelData()->createLowLevelContext();
    }
    Ptr clone() override { return decoded().createCopy().getPixelData(); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }
    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        decoded().getPixelData()->initialiseBitmapData (bitmap, x, y, mode);
    }

private:
    const juce::Image& decoded()
    {
        std::call_once (once,
                        [this]
                        {
            image = makeTarget (header);
            // Rows that do not decode leave the image of the header's size, cleared.
            if (! decodeInto (data, size, image))
                image.clear (image.getBounds());
        });
        return image;
    }

    const void* data;
    size_t size;
    Header header;
    std::once_flag once;
    juce::Image image;
};
} // namespace

namespace
{
// Calls decode with the header of data the direct path takes; for anything else gives a null image
// (no PNG, a damaged header) or JUCE's reading (the formats it leaves to JUCE).
template <typename Decode>
juce::Image withDirectHeader (const void* data, size_t size, Decode&& decode)
{
    if (data == nullptr || size == 0)
        return {};
    const auto header = readHeader (data, size);
    if (! header.read)
        return {};
    return header.ok ? decode (header) : decodeWithJuce (data, size);
}
} // namespace

juce::Image decodePng (const void* data, size_t size)
{
    return withDirectHeader (data, size,
                             [&] (const Header& header)
                             {
        auto image = makeTarget (header);
        return decodeInto (data, size, image) ? image : juce::Image();
    });
}

juce::Image decodePngWhenFirstUsed (const void* data, size_t size)
{
    return withDirectHeader (data, size,
                             [&] (const Header& header)
                             { return juce::Image (new DecodedOnFirstUse (data, size, header)); });
}
