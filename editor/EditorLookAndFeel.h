#pragma once
// The one grotesque of all editor text. JUCE resolves every font through the default look and
// feel, so the editor installs this one as the default while it exists: JUCE's default sans-serif
// and "Helvetica Neue" (the value box's face) then come out in Inter, the typeface the artwork is
// printed in, and in JUCE's own default face where Inter is not installed.

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv
{
// It also carries the editor's one look for everything that opens over it, menus and dialogs
// alike: dark panels, warm light text and gold for what is chosen.
class EditorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EditorLookAndFeel();
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    juce::Font getPopupMenuFont() override;
    // The box of a message or question, its icon whole in the column left of the text.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    // The installed Inter face of that weight, or null when the font is not installed.
    static juce::Typeface::Ptr interTypeface (bool bold);

protected:
    // Where the Inter face comes from; interTypeface, and null in a look and feel that stands
    // for a machine without the font.
    virtual juce::Typeface::Ptr findInter (bool bold);
};

// One line of text in a font, with every character the font's face lacks (Inter has no
// proportional-to sign, for one) taken from the system's own sans-serif face instead of showing
// a missing-glyph box: its advance width, and the line drawn into an area as Graphics::drawText
// places it (one line, with an ellipsis when it does not fit).
float lineWidth (const juce::Font& font, const juce::String& text);
void drawLine (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification);

// Makes the editor look and feel the default for as long as it lives (one shared instance for
// every holder); the last holder to go puts JUCE's own default back.
class EditorTypefaceScope
{
public:
    EditorTypefaceScope();
    ~EditorTypefaceScope();

private:
    juce::SharedResourcePointer<EditorLookAndFeel> lookAndFeel;
    JUCE_DECLARE_NON_COPYABLE (EditorTypefaceScope)
};
} // namespace qv
