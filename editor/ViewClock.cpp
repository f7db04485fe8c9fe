#include "ViewClock.h"

namespace qv
{
void ViewClock::add (juce::Component& view, double periodMs, std::function<void (double)> tick)
{
    entries.push_back ({ &view, periodMs, std::move (tick), std::nullopt });
}

void ViewClock::beat (double nowMs)
{
    for (auto& e : entries)
    {
        if (! e.view->isVisible())
        {
            e.dueMs.reset();
            continue;
        }
        // A view that shows again ticks at once and picks up whatever changed while it rested.
        if (! e.dueMs.has_value())
            e.dueMs = nowMs;
        if (nowMs < *e.dueMs - earlyBeatMs)
            continue;
        e.tick (nowMs);
        // The ticks keep to a grid of whole periods, which holds the period on average; a grid
        // left a whole period behind (a screen slower than the view, a stalled message loop)
        // starts again from this tick instead of catching up in a burst.
        const double next = *e.dueMs + e.periodMs;
        e.dueMs = next <= nowMs ? nowMs + e.periodMs : next;
    }
}
} // namespace qv
