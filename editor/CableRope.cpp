/*
 * Simulates one hanging cable. setRestShape lays the points on a sagging line at rest. Each step
 * moves the free points by damped Verlet integration, then pulls over-long segments back with both
 * ends re-pinned. The returned energy lets the caller stop below ropeSettledEnergy.
 */
#include "CableRope.h"

#include <algorithm>

void Rope::setRestShape (juce::Point<float> a, juce::Point<float> b, float scale, float extra)
{
    restLength = a.getDistanceFrom (b) * scale + extra;
    for (int i = 0; i < numPoints; ++i)
    {
        // 0.04761905 is 1/21, one segment, so t runs from 0 to 1. With restLength 200 the sag
        // peaks mid-rope at 0.25 * 0.72 * 200 = 36 px.
        const float t = (float) i * 0.04761905f;
        points[i] = { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t + (1.0f - t) * t * restLength * 0.72f };
        previous[i] = points[i];
    }
    energy = 1.0f;
}

float Rope::step (juce::Point<float> a, juce::Point<float> b, float dt)
{
    const float gravity = 2400.0f * dt * dt;
    // Segments may stretch to reach the ends. For example, ends 2100 px apart with restLength 1000
    // allow 2121 / 21 = 101 px per segment.
    const float longest = std::max (a.getDistanceFrom (b) * 1.01f, restLength) / (float) numSegments;

    float sum = 0.0f;
    for (int i = 1; i < numPoints - 1; ++i)
    {
        const auto v = points[i] - previous[i];
        previous[i] = points[i];
        points[i].x += 0.965f * v.x;
        points[i].y += 0.965f * v.y + gravity;
        // 0.93122494 is 0.965 squared, so the sum uses the damped velocities; the pinned ends add
        // nothing to it.
        sum += 0.93122494f * (v.x * v.x + v.y * v.y);
    }

    points[0] = a;
    points[numPoints - 1] = b;

    for (int pass = 0; pass < 24; ++pass)
    {
        for (int s = 0; s < numSegments; ++s)
        {
            const auto d = points[s + 1] - points[s];
            const float len = std::max (d.getDistanceFromOrigin(), 0.001f);
            if (len <= longest)
                continue; // a segment is only ever shortened
            const auto c = d * ((len - longest) / len);
            // End segments move only their inner point, so the pinned ends stay put; inner
            // segments split the correction evenly.
            if (s == 0)
                points[1] -= c;
            else if (s == numSegments - 1)
                points[numSegments - 1] += c;
            else
            {
                points[s] += c * 0.5f;
                points[s + 1] -= c * 0.5f;
            }
        }
        points[0] = a;
        points[numPoints - 1] = b;
    }

    energy = sum;
    return energy;
}

void Rope::reverse()
{
    std::reverse (std::begin (points), std::end (points));
    std::reverse (std::begin (previous), std::end (previous));
}

juce::Path Rope::toPath() const
{
    juce::Path path;
    path.startNewSubPath (points[0]);
    for (int i = 1; i < numPoints - 1; ++i)
    {
        const auto mid = (points[i] + points[i + 1]) * 0.5f;
        path.quadraticTo (points[i], mid);
    }
    path.lineTo (points[numPoints - 1]);
    return path;
}

juce::Rectangle<int> ropeRepaintArea (const Rope& rope)
{
    const auto b = rope.toPath().getBounds();
    return { juce::roundToInt (b.getX() - 24.0f), juce::roundToInt (b.getY() - 84.0f),
             juce::roundToInt (std::max (b.getWidth() + 48.0f, 0.0f)),
             juce::roundToInt (std::max (std::max (b.getHeight() + 48.0f, 0.0f) + 60.0f, 0.0f)) };
}
