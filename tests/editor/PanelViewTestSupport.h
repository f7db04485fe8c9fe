#pragma once
// A real processor with a real patch panel on it, hooked up as the editor hooks them, with the
// panel's repaint requests recorded and a clock that the tests advance by hand.

#include <memory>
#include <vector>

#include "EditorLookAndFeel.h"
#include "EditorTestSupport.h"
#include "MorvaneProcessor.h"
#include "PanelView.h"
#include "SynthTables.h"
#include "UiAssets.h"

inline juce::Point<float> jackPoint (int jack)
{
    return UiAssets::get().panelToView (jackInfos[jack].x, jackInfos[jack].y);
}

inline juce::Point<float> jackPoint (const char* id) { return jackPoint (findJack (id)); }

// The middle of a knob's cap, which stands a little above its pivot.
inline juce::Point<float> knobPoint (int knob)
{
    const auto& assets = UiAssets::get();
    const float radius = knobInfos[knob].radius * assets.pxPerUnit * 0.5f;
    return assets.panelToView (knobInfos[knob].x, knobInfos[knob].y).translated (0.0f, -0.35f * radius);
}

inline Cable cable (const char* src, const char* dst, const char* colour = "red")
{
    return { findJack (src), findJack (dst), colour };
}

struct PanelFixture : ::testing::Test
{
    qv::EditorTypefaceScope typeface;
    MorvaneProcessor processor;
    std::unique_ptr<qv::PanelView> view;
    std::unique_ptr<MouseDriver> mouse;
    std::vector<juce::Rectangle<int>> repaints;
    double clockMs = 0.0;

    PanelFixture()
    {
        view = std::make_unique<qv::PanelView> (processor);
        mouse = std::make_unique<MouseDriver> (*view);
        // As the editor does: the drawn cables follow every change of the patch.
        processor.onCablesChanged = [this]
        {
            if (view != nullptr)
                view->rebuildCables();
        };
        processor.setCables ({});
        view->onRepaintRequest = [this] (juce::Rectangle<int> area) { repaints.push_back (area); };
        clockMs = juce::Time::getMillisecondCounterHiRes();
    }

    ~PanelFixture() override
    {
        processor.onCablesChanged = nullptr;
        mouse.reset();
        view.reset();
    }

    void tick (double ms = 16.0)
    {
        clockMs += ms;
        view->tick (clockMs);
    }

    // Ticks until a tick asks for no repaint at all; the number of ticks, or -1 after maxTicks.
    int tickUntilQuiet (int maxTicks)
    {
        for (int i = 1; i <= maxTicks; ++i)
        {
            repaints.clear();
            tick();
            if (repaints.empty())
                return i;
        }
        return -1;
    }

    juce::RectangleList<int> repainted() const
    {
        juce::RectangleList<int> list;
        for (const auto& r : repaints)
            list.add (r);
        return list;
    }

    bool repaintedAll (juce::Rectangle<float> area) const
    {
        const auto needed = area.getSmallestIntegerContainer().getIntersection (view->getLocalBounds());
        return repainted().containsRectangle (needed);
    }

    float plainValue (int knob) const
    {
        auto* param = processor.parameters.getParameter (knobInfos[knob].id);
        return param->convertFrom0to1 (param->getValue());
    }

    void setKnob (int knob, float plain)
    {
        auto* param = processor.parameters.getParameter (knobInfos[knob].id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }
};
