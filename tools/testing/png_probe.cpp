// Reads facts off PNG pictures for the program tests.
// Usage:
//   png_probe size A.png                     prints "W H"
//   png_probe mean A.png X Y W H             prints the mean red, green and blue of a region
//   png_probe diff A.png AX AY B.png BX BY W H
//                                            prints the mean absolute difference (0 to 255) between
//                                            the W x H region of A at AX, AY and that of B at BX, BY
#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <cstdlib>

namespace
{
juce::Image load (const char* path)
{
    return juce::ImageFileFormat::loadFrom (juce::File (juce::String (juce::CharPointer_UTF8 (path))));
}

juce::Rectangle<int> region (char** argv, const juce::Image& image)
{
    return juce::Rectangle<int> (std::atoi (argv[0]), std::atoi (argv[1]), std::atoi (argv[2]), std::atoi (argv[3]))
        .getIntersection (image.getBounds());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return 64;
    const juce::String verb (argv[1]);
    const auto a = load (argv[2]);
    if (! a.isValid())
    {
        std::fprintf (stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    if (verb == "size")
    {
        std::printf ("%d %d\n", a.getWidth(), a.getHeight());
        return 0;
    }
    if (verb == "mean" && argc == 7)
    {
        const auto r = region (argv + 3, a);
        double sum[3] = {};
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto c = a.getPixelAt (x, y);
                sum[0] += c.getRed();
                sum[1] += c.getGreen();
                sum[2] += c.getBlue();
            }
        const double n = juce::jmax (1, r.getWidth() * r.getHeight());
        std::printf ("%.2f %.2f %.2f\n", sum[0] / n, sum[1] / n, sum[2] / n);
        return 0;
    }
    if (verb == "diff" && argc == 10)
    {
        const auto b = load (argv[5]);
        if (! b.isValid())
            return 2;
        const int ax = std::atoi (argv[3]), ay = std::atoi (argv[4]);
        const int bx = std::atoi (argv[6]), by = std::atoi (argv[7]);
        const int w = std::atoi (argv[8]), h = std::atoi (argv[9]);
        if (! a.getBounds().contains (juce::Rectangle<int> (ax, ay, w, h))
            || ! b.getBounds().contains (juce::Rectangle<int> (bx, by, w, h)))
        {
            std::fprintf (stderr, "region outside a picture\n");
            return 2;
        }
        double sum = 0.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto p = a.getPixelAt (ax + x, ay + y), q = b.getPixelAt (bx + x, by + y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                       + std::abs (p.getBlue() - q.getBlue());
            }
        std::printf ("%.3f\n", sum / (3.0 * juce::jmax (1, w * h)));
        return 0;
    }
    return 64;
}
