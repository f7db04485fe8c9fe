#pragma once
// Drives a view with synthetic mouse events in its own coordinates, the way JUCE delivers them
// to a component: press, drags, release, double-click, move, exit and wheel.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

struct MouseDriver
{
    juce::Component& component;
    juce::Point<float> downPosition;
    juce::Time downTime { juce::Time::getCurrentTime() };
    bool dragged = false;

    explicit MouseDriver (juce::Component& c) : component (c) {}

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods, int clicks = 1) const
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, juce::Time::getCurrentTime(), downPosition, downTime, clicks, dragged);
    }

    static juce::ModifierKeys left (juce::ModifierKeys extra = {})
    {
        return extra.withFlags (juce::ModifierKeys::leftButtonModifier);
    }

    void down (juce::Point<float> p, juce::ModifierKeys mods = left())
    {
        downPosition = p;
        downTime = juce::Time::getCurrentTime();
        dragged = false;
        component.mouseDown (event (p, mods));
    }
    void drag (juce::Point<float> p, juce::ModifierKeys mods = left())
    {
        dragged = true;
        component.mouseDrag (event (p, mods));
    }
    // Mouse-up events carry the buttons that were down, as JUCE's do.
    void up (juce::Point<float> p, juce::ModifierKeys mods = left()) { component.mouseUp (event (p, mods)); }
    void click (juce::Point<float> p, juce::ModifierKeys mods = left())
    {
        down (p, mods);
        up (p, mods);
    }
    // A double click as JUCE delivers it: press, release, press, double-click, release.
    void doubleClick (juce::Point<float> p, juce::ModifierKeys mods = left())
    {
        click (p, mods);
        down (p, mods);
        component.mouseDoubleClick (event (p, mods, 2));
        up (p, mods);
    }
    void move (juce::Point<float> p) { component.mouseMove (event (p, {})); }
    void exit (juce::Point<float> p) { component.mouseExit (event (p, {})); }
    void wheel (juce::Point<float> p, float deltaY, bool reversed = false, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details {};
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = reversed;
        details.isSmooth = false;
        details.isInertial = false;
        component.mouseWheelMove (event (p, mods), details);
    }
};

// Runs the message loop for a while, so timers fire and asynchronous calls arrive.
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The colour of a view's pixel in a snapshot taken at scale 1.
inline juce::Image snapshotOf (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// Stands in for a component's image cache: JUCE hands every repaint request of a visible
// component to it, so it counts exactly what the view asks to have redrawn.
struct RepaintRecorder : juce::CachedComponentImage
{
    int requests = 0;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++requests > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++requests > 0; }
    void releaseResources() override {}
};
