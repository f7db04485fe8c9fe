// Deterministic mutation fuzzing of the two ways outside data comes in: preset files (read from
// the folder, parsed and read into a Preset, then applied) and state bytes. Whatever arrives,
// nothing crashes, hangs or reads outside its buffer (the sanitizer run builds these tests too),
// every parameter stays finite and in range, and every cable runs from an output to an input.
#include <gtest/gtest.h>

#include "FuzzSupport.h"
#include "../core/PresetTestSupport.h"

using namespace fuzzing;

TEST (PresetFuzz, MutatedPresetFilesReadAndApplySafely)
{
    const char* seeds[] = { "_01_synthe_bass_json", "_12_guitar_synth_ii_json", "_34_wind_chimes_json",
                            "_37_endless_drift_json", "_49_vocoder_choir_json" };
    FuzzBudget budget ("preset files");
    juce::Random random (budget.seedOr (20240607));
    presettest::TemporaryHome home;
    MorvaneProcessor p;
    const auto file = home.folder.getChildFile ("fuzz.json");

    for (int iteration = 0; budget.more (iteration); ++iteration)
    {
        const auto seed = resourceBytes (seeds[iteration % 5]);
        ASSERT_GT (seed.getSize(), 0u);
        const auto data = mutate (seed, random);
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));

        const auto preset = presetFromVar (readPresetFile (file));
        for (float k : preset.knobs)
            ASSERT_TRUE (std::isfinite (k)) << iteration;
        for (const auto& cable : preset.cables)
        {
            ASSERT_TRUE (cable.src >= 0 && cable.src < numJacks && jackInfos[cable.src].isOutput) << iteration;
            ASSERT_TRUE (cable.dst >= 0 && cable.dst < numJacks && ! jackInfos[cable.dst].isOutput) << iteration;
        }

        // Writing what was read never fails either.
        juce::JSON::toString (presetToVar (preset), false, 15);

        if (iteration % 10 == 0)
        {
            p.applyPreset (preset);
            presettest::expectSaneProcessor (p);
        }
    }
}

TEST (PresetFuzz, MutatedStateBytesRestoreSafely)
{
    MorvaneProcessor source;
    source.loadPreset (33);
    const auto good = presettest::stateOf (source);
    FuzzBudget budget ("state bytes");
    juce::Random random (budget.seedOr (77));

    MorvaneProcessor p;
    for (int iteration = 0; budget.more (iteration); ++iteration)
    {
        auto data = mutate (good, random);

        // Now and then a length field that disagrees with the data.
        if (data.getSize() >= 8 && random.nextInt (4) == 0)
        {
            const juce::uint32 lengths[] = { 0, 1, 0x7fffffff, 0x80000000, 0xffffffff, (juce::uint32) random.nextInt() };
            const auto length = juce::ByteOrder::swapIfBigEndian (lengths[random.nextInt (6)]);
            std::memcpy (static_cast<char*> (data.getData()) + 4, &length, 4);
        }

        p.setStateInformation (data.getData(), (int) data.getSize());
        presettest::expectSaneProcessor (p);
    }

    // Afterwards the processor still saves a state that restores.
    p.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_EQ (presettest::stateOf (p), good);
}
