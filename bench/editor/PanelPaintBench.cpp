// The patch panel's painting: a full repaint at natural size and at the editor's largest content
// scale (1.4), and one 16 ms timer tick with eight swinging cables, which steps the ropes and
// paints the dirty rectangles the tick asks for, the way the window's peer paints them: one paint
// clipped to the repaint region. A tick with every cable settled and the mouse still reports how
// much it repaints (nothing). JUCE opens an X display, so run it as the editor tests run:
// tools/testing/with-xvfb.sh build/bench/morvane_editor_bench
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorLookAndFeel.h"
#include "MorvaneProcessor.h"
#include "PanelView.h"
#include "SynthTables.h"

namespace
{
constexpr double tickMs = 16.0;

std::vector<Cable> eightCables()
{
    const char* pairs[][2] = { { "mg_tri_out", "total_in" },   { "mg_sq_out", "freq_in" },
                               { "eg1_out", "ext_sig_in" },    { "eg2_rev_out", "hpf_cut_in" },
                               { "kbd_cv_out", "lpf_cut_in" }, { "eg1_rev_out", "gain_in" },
                               { "vca_out", "vco2_cv_in" },    { "pink_out", "sh_in" } };
    std::vector<Cable> cables;
    int i = 0;
    for (const auto& pair : pairs)
        cables.push_back (
            { findJack (pair[0]), findJack (pair[1]), qv::cableColourName (i++ % qv::numNewCableColours) });
    return cables;
}

// One processor and one panel on it, wired as the editor wires them, with the panel's repaint
// requests collected into a region.
struct PanelRig
{
    qv::EditorTypefaceScope typeface;
    MorvaneProcessor processor;
    qv::PanelView view { processor };
    juce::RectangleList<int> region;
    double clockMs = 0.0;

    PanelRig()
    {
        processor.onCablesChanged = [this] { view.rebuildCables(); };
        view.onRepaintRequest = [this] (juce::Rectangle<int> area) { region.add (area); };
        processor.setCables (eightCables());
    }

    ~PanelRig() { processor.onCablesChanged = nullptr; }

    void tick()
    {
        clockMs += tickMs;
        view.tick (clockMs);
    }

    bool allSwinging() const
    {
        for (const auto& r : view.cableRopes())
            if (r.rope.energy < ropeSettledEnergy)
                return false;
        return true;
    }

    void settle()
    {
        for (int i = 0; i < 3000; ++i)
            tick();
        region.clear();
    }

    // Paints the collected region into the image as the window would, then forgets it.
    void paintRegion (juce::Image& image)
    {
        if (! region.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (region);
            view.paintEntireComponent (g, false);
        }
        region.clear();
    }
};

std::unique_ptr<PanelRig> theRig;

PanelRig& rig()
{
    if (theRig == nullptr)
        theRig = std::make_unique<PanelRig>();
    return *theRig;
}

void fullRepaint (benchmark::State& state, float scale)
{
    auto& panel = rig();
    panel.settle();
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) panel.view.getWidth() * scale),
                       juce::roundToInt ((float) panel.view.getHeight() * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.view.paintEntireComponent (g, false);
    }
    state.counters["pixels"] = (double) image.getWidth() * image.getHeight();
}

void BM_FullRepaintNaturalSize (benchmark::State& state) { fullRepaint (state, 1.0f); }
void BM_FullRepaintScale1_4 (benchmark::State& state) { fullRepaint (state, 1.4f); }

void BM_TickEightSwingingCables (benchmark::State& state)
{
    auto& panel = rig();
    juce::Image image (juce::Image::ARGB, panel.view.getWidth(), panel.view.getHeight(), true);
    panel.processor.setCables ({});
    panel.processor.setCables (eightCables());
    panel.tick(); // the first tick draws every knob
    panel.region.clear();

    double repaintedPixels = 0.0;
    for (auto _ : state)
    {
        // Cables that came to rest are hung anew, so that all eight swing in every measured tick.
        if (! panel.allSwinging())
        {
            state.PauseTiming();
            panel.processor.setCables ({});
            panel.processor.setCables (eightCables());
            panel.region.clear();
            state.ResumeTiming();
        }
        panel.tick();
        for (const auto& r : panel.region)
            repaintedPixels += (double) r.getWidth() * r.getHeight();
        panel.paintRegion (image);
    }
    state.counters["pixelsPerTick"] = benchmark::Counter (repaintedPixels, benchmark::Counter::kAvgIterations);
}

void BM_TickSettled (benchmark::State& state)
{
    auto& panel = rig();
    juce::Image image (juce::Image::ARGB, panel.view.getWidth(), panel.view.getHeight(), true);
    panel.processor.setCables (eightCables());
    panel.settle();

    double repaints = 0.0;
    for (auto _ : state)
    {
        panel.tick();
        repaints += panel.region.getNumRectangles();
        panel.paintRegion (image);
    }
    state.counters["repaintsPerTick"] = benchmark::Counter (repaints, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK (BM_FullRepaintNaturalSize)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FullRepaintScale1_4)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TickEightSwingingCables)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TickSettled)->Unit (benchmark::kMicrosecond);

// JUCE's message manager must exist on the main thread before any component does.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theRig.reset(); // before JUCE shuts down
    return 0;
}
