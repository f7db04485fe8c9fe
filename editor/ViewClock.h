#pragma once
// The views' one clock. The editor beats it at every vertical blank of its window (the window
// wakes for those anyway, so the views cost no wake-ups of their own), and each view ticks at its
// own period on average, however the blanks fall: a 25 ms view on a 60 Hz screen ticks on two
// blanks out of three, not on every second one. A view that is not visible rests.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace qv
{
class ViewClock
{
public:
    // A view with a tick (double nowMs) and a tickPeriodMs of its own.
    template <typename View>
    void add (View& view)
    {
        add (view, View::tickPeriodMs, [&view] (double nowMs) { view.tick (nowMs); });
    }
    void add (juce::Component& view, double periodMs, std::function<void (double nowMs)> tick);

    // One beat at nowMs (milliseconds of the high-resolution clock): every visible view whose
    // time has come ticks once.
    void beat (double nowMs);

    // A blank that comes this much before a view's time still counts as on time, so that the
    // jitter of the blanks does not push a tick a whole frame later.
    static constexpr double earlyBeatMs = 1.0;

private:
    struct Entry
    {
        juce::Component* view;
        double periodMs;
        std::function<void (double)> tick;
        std::optional<double> dueMs; // none while the view rests
    };
    std::vector<Entry> entries;
};
} // namespace qv
