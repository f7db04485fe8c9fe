#include "EditorLookAndFeel.h"

namespace qv
{
namespace
{
juce::Typeface::Ptr loadFirstFontFile (std::initializer_list<const char*> paths)
{
    for (const char* path : paths)
    {
        juce::MemoryBlock data;
        if (juce::File (path).loadFileAsData (data) && data.getSize() > 0)
            if (auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()))
                return face;
    }
    return nullptr;
}
} // namespace

EditorLookAndFeel::EditorLookAndFeel() = default;

juce::Typeface::Ptr EditorLookAndFeel::interTypeface (bool bold)
{
    // Debian's fonts-inter; loaded once and kept for the process.
    static const juce::Typeface::Ptr regular = loadFirstFontFile ({ "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                                                                    "/usr/share/fonts/truetype/inter/Inter-Regular.ttf" });
    static const juce::Typeface::Ptr boldFace = loadFirstFontFile ({ "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
                                                                     "/usr/share/fonts/truetype/inter/Inter-Bold.ttf" });
    return bold ? boldFace : regular;
}

juce::Typeface::Ptr EditorLookAndFeel::findInter (bool bold) { return interTypeface (bold); }

juce::Typeface::Ptr EditorLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    if (name == juce::Font::getDefaultSansSerifFontName() || name == "Helvetica Neue")
    {
        if (auto face = findInter (font.isBold()))
            return face;
        // Linux has no "Helvetica Neue" and would draw no glyphs at all: without Inter the
        // value box falls back to JUCE's own sans-serif like all other editor text.
        juce::Font fallback (font);
        fallback.setTypefaceName (juce::Font::getDefaultSansSerifFontName());
        return juce::LookAndFeel_V4::getTypefaceForFont (fallback);
    }
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

EditorTypefaceScope::EditorTypefaceScope()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &lookAndFeel.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
        // Faces looked up before (JUCE's own window draws first) are looked up again.
        juce::Typeface::clearTypefaceCache();
    }
}

EditorTypefaceScope::~EditorTypefaceScope()
{
    // The shared look and feel goes with its last holder, so it must stop being the default first.
    if (lookAndFeel.getReferenceCount() == 1 && &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}
} // namespace qv
