#pragma once
// Keeping the synthesizer's window on the screen: its size never passes the user area of the
// display it is on (with the aspect ratio kept), a size the window manager gives the window shows
// the interface fitted inside it, and a remembered position is taken up again only when it still
// lies on a display.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace qv
{
// The largest size of the given aspect ratio (width / height) within room and within the
// constrainer's own limits; the constrainer's minimum wins over a room too small for it.
juce::Rectangle<int> largestSizeWithin (juce::Rectangle<int> room, const juce::ComponentBoundsConstrainer& limits);

// How an interface of the natural size is shown in an area: scaled by the area's width where the
// area has the interface's proportions (give or take the pixel that rounding leaves), otherwise at
// the largest scale that fits inside, never above maxScale, centred on whole pixels.
juce::AffineTransform fitInside (juce::Point<int> area, juce::Point<int> natural, float maxScale);

// The editor's limits, with the maximum narrowed at every resize to what fits in the user area of
// the display its window is on, less the window's decorations. When its window lays it out over
// the window's whole area, the editor takes that area as it is: the window manager may have given
// the window a size the limits do not allow (maximized, tiled), and the window cannot refuse it.
class ScreenFitConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    explicit ScreenFitConstrainer (juce::Component& editorToFit) : editor (editorToFit) {}

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

    // The room the editor has on its display, or nothing while it is not on the screen.
    std::optional<juce::Rectangle<int>> roomOnScreen() const;

private:
    bool isWholeAreaOfItsWindow (juce::Rectangle<int> bounds, juce::Rectangle<int> limits) const;

    juce::Component& editor;
};

// Keeps a modal dialog (the Audio/MIDI settings) in front with the keyboard focus when the window
// it blocks gets the focus back, as when a window manager activates that window late. JUCE closes
// the list a window with the window manager's title bar has open whenever the window manager
// restacks that window, so a first click on a dialog left without the focus opened its list and
// raised the dialog, which closed the list again.
class FrontDialogs : private juce::FocusChangeListener
{
public:
    FrontDialogs();
    ~FrontDialogs() override;

private:
    void globalFocusChanged (juce::Component*) override;
};

// Whether a window of this size at that top-left corner has its title area (enough of its top to
// grab it by) on one of the displays' user areas.
bool liesOnADisplay (juce::Point<int> place, juce::Point<int> size, const std::vector<juce::Rectangle<int>>& userAreas);

// Where a window of this size opens: at its remembered top-left corner when it liesOnADisplay
// there, else centred on the primary display.
juce::Point<int> windowPlacement (std::optional<juce::Point<int>> remembered, juce::Point<int> size,
                                  const std::vector<juce::Rectangle<int>>& userAreas, juce::Rectangle<int> primary);
} // namespace qv
