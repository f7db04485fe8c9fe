// The hanging cable: its rest shape, how it settles, how it behaves when pulled tight or folded
// onto one point, the path drawn for it and the area repainted around it.

#include "CableRope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float halfTick = 0.008f; // the panel steps every rope twice per 16 ms tick

// The 24 constraint passes leave segments a little longer than their limit while gravity pulls.
constexpr float relaxation = 1.015f;

float longestSegment (const Rope& rope)
{
    float longest = 0.0f;
    for (int s = 0; s < Rope::numSegments; ++s)
        longest = std::max (longest, rope.points[s].getDistanceFrom (rope.points[s + 1]));
    return longest;
}

float ropeLength (const Rope& rope)
{
    float length = 0.0f;
    for (int s = 0; s < Rope::numSegments; ++s)
        length += rope.points[s].getDistanceFrom (rope.points[s + 1]);
    return length;
}

bool allFinite (const Rope& rope)
{
    for (int i = 0; i < Rope::numPoints; ++i)
        if (! std::isfinite (rope.points[i].x) || ! std::isfinite (rope.points[i].y)
            || ! std::isfinite (rope.previous[i].x) || ! std::isfinite (rope.previous[i].y))
            return false;
    return std::isfinite (rope.energy);
}

// Steps until the rope reports a settled energy; the number of steps, or -1 when it never does.
int settle (Rope& rope, juce::Point<float> a, juce::Point<float> b, int maxSteps = 4000)
{
    for (int n = 1; n <= maxSteps; ++n)
        if (rope.step (a, b, halfTick) < ropeSettledEnergy)
            if (n > 1) // the first step after a rest shape reports no motion yet
                return n;
    return -1;
}

TEST (CableRope, RestShapeSagsByAParabolaBelowTheLine)
{
    Rope rope;
    const juce::Point<float> a (100.0f, 200.0f), b (200.0f, 200.0f);
    rope.setRestShape (a, b, 1.18f, 34.0f);
    EXPECT_FLOAT_EQ (152.0f, rope.restLength);
    EXPECT_FLOAT_EQ (1.0f, rope.energy);
    EXPECT_EQ (a, rope.points[0]);
    EXPECT_EQ (b, rope.points[21]);
    EXPECT_NEAR (27.3f, rope.points[10].y - 200.0f, 0.05f);
    EXPECT_NEAR (27.3f, rope.points[11].y - 200.0f, 0.05f);
    EXPECT_NEAR (rope.points[10].y, rope.points[11].y, 1.0e-3f); // symmetric about the middle
    for (int i = 0; i < Rope::numPoints; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (100.0f + 100.0f * (float) i / 21.0f, rope.points[i].x, 1.0e-3f);
        EXPECT_EQ (rope.points[i], rope.previous[i]); // at rest
        if (i > 0 && i < 21)
        {
            EXPECT_GT (rope.points[i].y, 200.0f);
        }
    }
    // A tilted cable: the sag is added to the straight line between the ends.
    rope.setRestShape ({ 0.0f, 0.0f }, { 30.0f, 40.0f }, 1.0f, 60.0f);
    EXPECT_FLOAT_EQ (110.0f, rope.restLength);
    const float t = 10.0f / 21.0f;
    EXPECT_NEAR (40.0f * t + (1.0f - t) * t * 110.0f * 0.72f, rope.points[10].y, 1.0e-3f);
}

TEST (CableRope, HangingRopeSagsFurtherThenSettlesWithinItsSegmentLength)
{
    Rope rope;
    const juce::Point<float> a (100.0f, 200.0f), b (200.0f, 200.0f);
    rope.setRestShape (a, b, 1.18f, 34.0f);
    const float restSag = rope.points[10].y;

    EXPECT_FLOAT_EQ (0.0f, rope.step (a, b, halfTick)); // no velocity yet
    EXPECT_GT (rope.step (a, b, halfTick), 0.0f);       // gravity has moved it since

    const int steps = settle (rope, a, b);
    ASSERT_GT (steps, 0) << "never settled";
    EXPECT_LT (rope.energy, ropeSettledEnergy);
    EXPECT_LE (longestSegment (rope), 152.0f / 21.0f * relaxation);
    EXPECT_GT (rope.points[10].y, restSag + 1.0f); // it hangs lower than it started
    EXPECT_EQ (a, rope.points[0]);
    EXPECT_EQ (b, rope.points[21]);
    // Hanging freely it is nearly as long as its rest length and never longer.
    EXPECT_LE (ropeLength (rope), 152.0f * relaxation);
    EXPECT_GT (ropeLength (rope), 152.0f * 0.97f);
    // The lowest point lies in the middle.
    for (int i = 1; i < Rope::numPoints - 1; ++i)
        EXPECT_LE (rope.points[i].y, std::max (rope.points[10].y, rope.points[11].y) + 1.0e-3f) << i;
}

TEST (CableRope, EndsPulledApartHangNearlyStraightButNeverTaut)
{
    for (const auto& b : { juce::Point<float> (500.0f, 100.0f), juce::Point<float> (400.0f, 400.0f),
                           juce::Point<float> (-200.0f, 250.0f) })
    {
        SCOPED_TRACE (b.toString());
        Rope rope;
        const juce::Point<float> a (100.0f, 100.0f);
        rope.setRestShape (a, { 200.0f, 100.0f }, 1.18f, 34.0f); // 152 long, far shorter than the new span
        const float span = a.getDistanceFrom (b);
        for (int n = 0; n < 600; ++n)
            rope.step (a, b, halfTick);
        ASSERT_TRUE (allFinite (rope));
        EXPECT_LE (longestSegment (rope), span * 1.01f / 21.0f * relaxation);
        EXPECT_LE (ropeLength (rope), span * 1.01f * relaxation);
        // Some slack is always left: the middle lies off the straight line between the ends.
        const auto mid = rope.points[10];
        const auto line = b - a;
        const float offLine = std::abs (line.x * (mid.y - a.y) - line.y * (mid.x - a.x)) / span;
        EXPECT_GT (offLine, 3.0f);
        EXPECT_GT (ropeLength (rope), span + 0.5f);
    }
}

TEST (CableRope, CoincidentPointsNeverDivideByZero)
{
    const juce::Point<float> p (50.0f, 50.0f);
    Rope folded; // every point on one spot, ends pinned to the same spot
    folded.setRestShape (p, p, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ (0.0f, folded.restLength);
    Rope zeroed; // as a fresh carried cable starts: all points at the origin
    for (auto* rope : { &folded, &zeroed })
        for (int n = 0; n < 200; ++n)
        {
            rope->step (p, p, halfTick);
            ASSERT_TRUE (allFinite (*rope)) << n;
        }
    // Pinned to one point with no length, the rope gathers there.
    EXPECT_LT (longestSegment (folded), 0.5f);
    // A zeroed rope pulled to two separate ends takes up a shape between them.
    Rope fresh;
    for (int n = 0; n < 200; ++n)
        fresh.step ({ 10.0f, 10.0f }, { 90.0f, 10.0f }, halfTick);
    ASSERT_TRUE (allFinite (fresh));
    EXPECT_LE (longestSegment (fresh), 100.0f / 21.0f * relaxation);
}

TEST (CableRope, LongPausesStayFiniteAndWithinTheSegmentLength)
{
    Rope rope;
    const juce::Point<float> a (0.0f, 0.0f), b (200.0f, 0.0f);
    rope.setRestShape (a, b, 1.18f, 34.0f);
    for (int n = 0; n < 100; ++n)
        rope.step (a, b, 0.0165f); // the longest half tick the panel hands in
    ASSERT_TRUE (allFinite (rope));
    EXPECT_LE (longestSegment (rope), rope.restLength / 21.0f * 1.03f);
}

TEST (CableRope, ReverseSwapsTheEnds)
{
    Rope rope;
    rope.setRestShape ({ 0.0f, 0.0f }, { 100.0f, 20.0f }, 1.18f, 34.0f);
    rope.step ({ 0.0f, 0.0f }, { 100.0f, 20.0f }, halfTick);
    rope.step ({ 0.0f, 0.0f }, { 100.0f, 20.0f }, halfTick);
    const auto before = rope;
    rope.reverse();
    for (int i = 0; i < Rope::numPoints; ++i)
    {
        EXPECT_EQ (before.points[21 - i], rope.points[i]) << i;
        EXPECT_EQ (before.previous[21 - i], rope.previous[i]) << i;
    }
    EXPECT_EQ (before.restLength, rope.restLength);
}

TEST (CableRope, PathRunsFromEndToEndThroughTheMiddle)
{
    Rope rope;
    const juce::Point<float> a (12.5f, 30.25f), b (212.75f, 80.5f);
    rope.setRestShape (a, b, 1.18f, 34.0f);
    const auto path = rope.toPath();
    juce::Path::Iterator it (path);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (juce::Path::Iterator::startNewSubPath, it.elementType);
    EXPECT_EQ (a, juce::Point<float> (it.x1, it.y1));
    int quads = 0;
    juce::Point<float> last;
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::quadraticTo)
        {
            ++quads;
            last = { it.x2, it.y2 };
        }
        else if (it.elementType == juce::Path::Iterator::lineTo)
            last = { it.x1, it.y1 };
    }
    EXPECT_EQ (20, quads);
    EXPECT_EQ (b, last);
    // The curve passes close to the rope's points (it smooths them, it does not wander off).
    const auto mid = (rope.points[10] + rope.points[11]) * 0.5f;
    juce::Point<float> nearest;
    path.getNearestPoint (mid, nearest);
    EXPECT_LT (nearest.getDistanceFrom (mid), 0.5f);
}

TEST (CableRope, RepaintAreaCoversTheDrawnCableAndItsShadow)
{
    std::vector<Rope> ropes (3);
    ropes[0].setRestShape ({ 100.0f, 100.0f }, { 200.0f, 100.0f }, 1.18f, 34.0f);
    ropes[1].setRestShape ({ 600.0f, 300.0f }, { 100.0f, 50.0f }, 1.18f, 34.0f);
    ropes[2].setRestShape ({ 300.0f, 300.0f }, { 310.0f, 100.0f }, 1.0f, 60.0f);
    for (int n = 0; n < 7; ++n) // swinging, not at rest
        ropes[2].step ({ 300.0f, 300.0f }, { 380.0f, 90.0f }, halfTick);

    for (const auto& rope : ropes)
    {
        const auto path = rope.toPath();
        const auto area = ropeRepaintArea (rope);
        const auto b = path.getBounds();
        EXPECT_NEAR (b.getX() - 24.0f, (float) area.getX(), 0.5f);
        EXPECT_NEAR (b.getY() - 84.0f, (float) area.getY(), 0.5f);
        EXPECT_NEAR (b.getRight() + 24.0f, (float) area.getRight(), 1.0f);
        EXPECT_NEAR (b.getBottom() + 24.0f, (float) area.getBottom(), 1.0f);
        // The widest stroke (8.4 px) and the shadow (16 px wide, moved by 6, 11) lie inside it.
        juce::Path stroke, shadow;
        juce::PathStrokeType (8.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (stroke, path);
        juce::PathStrokeType (16.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (shadow, path, juce::AffineTransform::translation (6.0f, 11.0f));
        EXPECT_TRUE (area.contains (stroke.getBounds().getSmallestIntegerContainer()));
        EXPECT_TRUE (area.contains (shadow.getBounds().getSmallestIntegerContainer()));
    }
}
} // namespace
