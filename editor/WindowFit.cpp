#include "WindowFit.h"

#include <algorithm>
#include <cmath>

namespace qv
{
namespace
{
// How much of the window's top must lie on a display for its old place to count: enough of the
// title bar to grab it by.
constexpr int grabbableWidth = 100;
constexpr int grabbableHeight = 20;
} // namespace

juce::Rectangle<int> largestSizeWithin (juce::Rectangle<int> room, const juce::ComponentBoundsConstrainer& limits)
{
    const double aspect = limits.getFixedAspectRatio();
    int width = juce::jmin (limits.getMaximumWidth(), room.getWidth());
    int height = juce::jmin (limits.getMaximumHeight(), room.getHeight());
    if (aspect > 0.0)
    {
        // Whole pixels that never pass the room: the width from the height rounded down, and the
        // height from that width rounded down.
        width = juce::jmin (width, (int) std::floor (height * aspect));
        height = (int) std::floor (width / aspect);
    }
    return { juce::jmax (width, limits.getMinimumWidth()), juce::jmax (height, limits.getMinimumHeight()) };
}

juce::AffineTransform fitInside (juce::Point<int> area, juce::Point<int> natural, float maxScale)
{
    const float byWidth = (float) area.x / (float) natural.x;
    const float byHeight = (float) area.y / (float) natural.y;
    const bool widthDecides = byWidth <= maxScale && natural.y * byWidth <= area.y + 1.0f;
    const float scale = widthDecides ? byWidth : juce::jmin (byWidth, byHeight, maxScale);
    const auto margin = [scale] (int room, int length)
    { return juce::jmax (0.0f, std::floor ((room - length * scale) / 2.0f)); };
    return juce::AffineTransform::scale (scale).translated (margin (area.x, natural.x), margin (area.y, natural.y));
}

std::optional<juce::Rectangle<int>> ScreenFitConstrainer::roomOnScreen() const
{
    auto* window = editor.getTopLevelComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr)
        return std::nullopt;
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
    if (display == nullptr)
        return std::nullopt;

    // What the window adds around the editor: its own title bar and borders, and the frame a
    // window manager draws around it.
    const auto frameIfKnown = peer->getFrameSizeIfPresent();
    const auto frame = frameIfKnown ? *frameIfKnown : juce::BorderSize<int>();
    const int extraWidth = window->getWidth() - editor.getWidth() + frame.getLeftAndRight();
    const int extraHeight = window->getHeight() - editor.getHeight() + frame.getTopAndBottom();
    return display->userArea.withZeroOrigin().withTrimmedRight (extraWidth).withTrimmedBottom (extraHeight);
}

void ScreenFitConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                        const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                        bool isStretchingBottom, bool isStretchingRight)
{
    if (isWholeAreaOfItsWindow (bounds, limits))
        return;

    const auto room = roomOnScreen();
    if (! room.has_value())
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                 isStretchingBottom, isStretchingRight);
        return;
    }

    // The narrowed maximum holds for this one check; the limits themselves stay as they were set.
    const int minWidth = getMinimumWidth(), minHeight = getMinimumHeight();
    const int maxWidth = getMaximumWidth(), maxHeight = getMaximumHeight();
    const auto fit = largestSizeWithin (*room, *this);
    setSizeLimits (minWidth, minHeight, fit.getWidth(), fit.getHeight());
    ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                             isStretchingBottom, isStretchingRight);
    setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
}

bool ScreenFitConstrainer::isWholeAreaOfItsWindow (juce::Rectangle<int> bounds, juce::Rectangle<int> limits) const
{
    // The window's content sets the editor from its left edge to its right and bottom edges (below
    // a bar of its own, if it shows one), and then the limits are the content's own area.
    const auto* parent = editor.getParentComponent();
    return parent != nullptr && limits == parent->getLocalBounds() && bounds.getX() == 0
           && bounds.getRight() == limits.getRight() && bounds.getBottom() == limits.getBottom();
}

FrontDialogs::FrontDialogs() { juce::Desktop::getInstance().addFocusChangeListener (this); }

FrontDialogs::~FrontDialogs() { juce::Desktop::getInstance().removeFocusChangeListener (this); }

void FrontDialogs::globalFocusChanged (juce::Component* focused)
{
    // JUCE gives a window that gets the focus back to the component that last had it there, even
    // while a dialog blocks that window; the dialog takes it instead.
    auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
    if (focused != nullptr && dialog != nullptr && focused->getTopLevelComponent() != dialog
        && focused->isCurrentlyBlockedByAnotherModalComponent())
        dialog->toFront (true);
}

bool liesOnADisplay (juce::Point<int> place, juce::Point<int> size, const std::vector<juce::Rectangle<int>>& userAreas)
{
    // In 64 bits: a place read from the settings file may lie anywhere in the range of an int, and
    // the title area's far edges beyond it.
    const juce::int64 left = place.x, top = place.y;
    const auto right = left + juce::jmin (size.x, grabbableWidth), bottom = top + juce::jmin (size.y, grabbableHeight);
    return std::any_of (userAreas.begin(), userAreas.end(),
                        [&] (const juce::Rectangle<int>& area)
                        {
        return area.getX() <= left && area.getY() <= top && right <= (juce::int64) area.getRight()
               && bottom <= (juce::int64) area.getBottom();
    });
}

juce::Point<int> windowPlacement (std::optional<juce::Point<int>> remembered, juce::Point<int> size,
                                  const std::vector<juce::Rectangle<int>>& userAreas, juce::Rectangle<int> primary)
{
    if (remembered.has_value() && liesOnADisplay (*remembered, size, userAreas))
        return *remembered;
    return primary.getCentre() - size / 2;
}
} // namespace qv
