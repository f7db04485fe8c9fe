// The preset library with a large user folder: building it when the processor is made (every
// file read and parsed) and saving one preset into it (the folder looked at again). The folder
// holds 10,000 small presets of the form the program saves, under a private home folder.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "MorvaneProcessor.h"
#include "../../tests/support/TemporaryHome.h"

namespace
{
constexpr int userPresetCount = 10000;

// A home folder of its own whose user preset folder holds the given number of saved presets;
// HOME points at it for the fixture's life.
class LargeUserFolder
{
public:
    explicit LargeUserFolder (int count)
    {
        MorvaneProcessor maker;
        maker.loadPreset (36);
        maker.saveUserPreset ("Template");
        const auto folder = presetFolder();
        const auto text = folder.getChildFile ("Template.json").loadFileAsString();
        folder.getChildFile ("Template.json").deleteFile();
        for (int i = 0; i < count; ++i)
        {
            const auto name = "Preset " + juce::String (i).paddedLeft ('0', 5);
            folder.getChildFile (name + ".json").replaceWithText (text.replace ("\"Template\"", "\"" + name + "\""));
        }
    }

private:
    presettest::TemporaryHome home;
};

void BM_BuildLibraryOf10000UserPresets (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    LargeUserFolder folder (userPresetCount);
    for (auto _ : state)
    {
        MorvaneProcessor processor;
        benchmark::DoNotOptimize (processor.presets.size());
    }
}
BENCHMARK (BM_BuildLibraryOf10000UserPresets)->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_SaveIntoAFolderOf10000UserPresets (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    LargeUserFolder folder (userPresetCount);
    // Files changed moments before a scan are read again at the next one; these are older.
    juce::Thread::sleep (3500);
    MorvaneProcessor processor;
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (processor.saveUserPreset ("Saved " + juce::String (n++ % 4)));
}
BENCHMARK (BM_SaveIntoAFolderOf10000UserPresets)->Unit (benchmark::kMillisecond)->Iterations (20);
} // namespace
