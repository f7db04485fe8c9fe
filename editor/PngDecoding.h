#pragma once
// Decoding the embedded PNG images straight into the pixels of a juce::Image: the rows are
// written where the image keeps them, in its own channel order, with no intermediate copy. Gives
// the same pixels as JUCE's PNG reader, which reads anything but 8-bit RGB or RGBA.

#include <juce_graphics/juce_graphics.h>

// The decoded image, or a null image when the data is no PNG or is damaged.
juce::Image decodePng (const void* data, size_t size);

// An image whose pixels are decoded the first time they are read or drawn on (from any thread, at
// most once): its size and format are known from the PNG's header at once. The data must outlive
// the image (an embedded resource does). A null image when the header cannot be read; an image of
// the header's size, cleared, when the rows cannot.
juce::Image decodePngWhenFirstUsed (const void* data, size_t size);
