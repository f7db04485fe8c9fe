// The views' clock on its own: the beats it is given, the ticks each view gets from them.

#include <gtest/gtest.h>

#include <algorithm>

#include "ViewClock.h"

namespace
{
struct CountingView : juce::Component
{
    static constexpr double tickPeriodMs = 25.0;
    std::vector<double> ticks;
    void tick (double nowMs) { ticks.push_back (nowMs); }
};

struct ViewClockTest : ::testing::Test
{
    qv::ViewClock clock;
    CountingView view;

    ViewClockTest()
    {
        view.setVisible (true);
        clock.add (view);
    }

    // Beats every frameMs from fromMs up to (not including) toMs.
    void beat (double fromMs, double toMs, double frameMs)
    {
        for (double t = fromMs; t < toMs - 1.0e-9; t += frameMs)
            clock.beat (t);
    }

    int ticksFrom (double fromMs) const
    {
        return (int) std::count_if (view.ticks.begin(), view.ticks.end(), [fromMs] (double t) { return t >= fromMs; });
    }
};
} // namespace

TEST_F (ViewClockTest, BlanksThatJitterKeepThePeriodOnAverage)
{
    // Blanks 16 ms apart, each a millisecond early or late in turn.
    for (int k = 0; k < 63; ++k)
        clock.beat (16.0 * k + ((k % 2) != 0 ? 1.0 : -1.0));
    EXPECT_EQ (view.ticks.size(), 40u);
    for (size_t i = 1; i < view.ticks.size(); ++i)
        EXPECT_LE (view.ticks[i] - view.ticks[i - 1], 34.0) << "no tick waits two blanks past its time";
}

TEST_F (ViewClockTest, AStalledLoopDoesNotCatchUpInABurst)
{
    beat (0.0, 200.0, 1000.0 / 60.0);
    // Half a second without blanks, then 60 Hz again.
    view.ticks.clear();
    beat (700.0, 800.0, 1000.0 / 60.0);
    EXPECT_EQ (view.ticks.front(), 700.0) << "the first blank after the stall ticks";
    EXPECT_EQ (view.ticks.size(), 4u) << "and the next ones keep the period";
}

TEST_F (ViewClockTest, AHiddenViewRestsAndTicksAtOnceWhenItShowsAgain)
{
    beat (0.0, 100.0, 10.0);
    view.setVisible (false);
    const auto before = view.ticks.size();
    beat (100.0, 1000.0, 10.0);
    EXPECT_EQ (view.ticks.size(), before);

    view.setVisible (true);
    clock.beat (1003.0);
    EXPECT_EQ (view.ticks.back(), 1003.0);
    beat (1013.0, 1100.0, 10.0);
    EXPECT_EQ (ticksFrom (1003.0), 4) << "1003, then a period after it: 1033, 1053, 1083";
}
