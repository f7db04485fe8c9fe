#pragma once
// The hanging patch cables: a chain of 22 points pinned at both ends, moved by a damped Verlet
// simulation under gravity with a longest segment length, drawn as one smooth path.

#include <juce_graphics/juce_graphics.h>

struct Rope
{
    static constexpr int numPoints = 22;
    static constexpr int numSegments = numPoints - 1;

    juce::Point<float> points[numPoints];
    juce::Point<float> previous[numPoints]; // points - previous is the velocity
    float restLength = 100.0f;
    float energy = 1.0f; // sum of the squared damped velocities of the last step

    // A rope at rest hanging from a to b: the straight line sagging by a parabola 0.18 of the
    // rest length deep, restLength = |b - a| * scale + extra, energy 1 so that it swings at once.
    void setRestShape (juce::Point<float> a, juce::Point<float> b, float scale, float extra);

    // One step of dt seconds with point 0 pinned at a and the last point at b; returns the energy.
    float step (juce::Point<float> a, juce::Point<float> b, float dt);

    // Swaps the two ends (points and previous positions in reverse order).
    void reverse();

    juce::Path toPath() const;
};

// Energy below which a rope counts as settled and is no longer simulated.
constexpr float ropeSettledEnergy = 0.02f;

// A drawn cable: a rope between the plug tops of an output jack (point 0) and an input jack.
struct CableRope
{
    int src = 0;
    int dst = 0;
    juce::String colour;
    Rope rope;
};

// What must be repainted around a rope: its path bounds grown by 24 px to the sides and bottom
// and by 84 px upwards (the plugs stand above the jacks and the shadow falls below).
juce::Rectangle<int> ropeRepaintArea (const Rope& rope);
