#pragma once
// The small box that both panels show beside the knob being turned or hovered (its name above its
// value) and, on the patch panel, beside a hovered jack (its title above a one-line description).

#include <juce_gui_basics/juce_gui_basics.h>

// The two panels draw the same box with a different typeface name, shadow and gap below a knob.
struct ValueBoxStyle
{
    const char* typefaceName; // null for JUCE's default sans-serif
    bool shadow;
    float gapBelow; // from the knob's point to the box top when the box goes below it
};
constexpr ValueBoxStyle patchPanelValueBox { "Helvetica Neue", true, 10.0f };
constexpr ValueBoxStyle extPanelValueBox { nullptr, false, 12.0f };

juce::Font valueBoxTitleFont (const ValueBoxStyle& style = patchPanelValueBox);
juce::Font valueBoxTextFont (const ValueBoxStyle& style = patchPanelValueBox);

// Where the box stands (its shadow included) for a point cx, cy with radius r in a view of the
// given width: centred above the point, lifted by 2r + 46, kept 4 px inside the left and right
// edges, and below the point when its top would come within 4 px of the view's top.
juce::Rectangle<float> valueBoxBounds (float cx, float cy, float r, const juce::String& title, const juce::String& text,
                                       int viewWidth, const ValueBoxStyle& style = patchPanelValueBox);

void drawValueBox (juce::Graphics& g, float cx, float cy, float r, const juce::String& title, const juce::String& text,
                   int viewWidth, const ValueBoxStyle& style = patchPanelValueBox);

// The title of a jack (0 to 34), and its description through the second argument. Any other
// number gives empty texts.
juce::String describeJack (int jack, juce::String& description);
