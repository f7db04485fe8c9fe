// Deterministic mutation fuzzing of the two ways outside data comes in: preset files (read from
// the folder, parsed and read into a Preset, then applied) and state bytes, and of the texts the
// strict JSON reader refuses, which JUCE's reader may read. Whatever arrives, nothing crashes,
// hangs or reads outside its buffer (the sanitizer run builds these tests too), every parameter
// stays finite and in range, and every cable runs from an output to an input.
#include <gtest/gtest.h>

#include "FuzzSupport.h"
#include "WrittenTexts.h"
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

namespace
{
int nestingOf (const juce::var& value)
{
    int deepest = 0;
    if (const auto* array = value.getArray())
        for (const auto& element : *array)
            deepest = juce::jmax (deepest, nestingOf (element));
    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            deepest = juce::jmax (deepest, nestingOf (property.value));
    return value.isArray() || value.isObject() ? deepest + 1 : 0;
}

// Texts the strict reader refuses and JUCE's reader takes: hand edits of a factory preset, a
// preset whose texts the writer escapes as only JUCE's reader reads them, and a text whose
// structure and string contents only JUCE's tokens tell apart.
std::vector<juce::MemoryBlock> lenientSeeds()
{
    std::vector<juce::MemoryBlock> seeds;
    const auto add = [&seeds] (const juce::String& text)
    { seeds.emplace_back (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    const auto factory = resourceBytes ("_12_guitar_synth_ii_json").toString();
    const auto commaAt = factory.lastIndexOfChar ('}');
    add (factory.substring (0, commaAt).trimEnd() + ",\n}\n-- notes, 'quoted' --\n");
    add (
        factory.replace ("\"name\": \"", "\"name\": 'Guitar \\q\\a\t").replace ("\",\n \"category", "',\n \"category"));
    add (factory.replace (": 0.", ": -\n0.").replace ("0.", "00.").replace ("}", ",}").replace ("{,}", "{}"));

    Preset preset;
    preset.name = writtentexts::awkwardTexts().back();
    preset.category = "User";
    preset.knobs[3] = -1.0e-5f;
    preset.cables = { { findJack ("wheel_out"), findJack ("total_in"), preset.name },
                      { findJack ("white_out"), findJack ("sh_in"), "red" } };
    preset.settings.set ("voices", 3);
    add (juce::JSON::toString (presetToVar (preset), false, 15));
    add ("[1e999, -1E+400, 12345678901, -\n7, 0.1234567890123456789012, '\\ud83c\\udfb9', \"\\udfb9\", {\"a\": "
         "[{},],},]");
    // Brackets, digits and quotes of the other kind in strings, and a quote after a minus sign,
    // which JUCE's reader takes for a digit.
    add (
        R"({"name": "Take 20261217103000 \a [{", "k": ['it\'s "[" {', -", - ',[[1.5e-3, -0.25E+2]], "\\", 12345678901,],})");
    return seeds;
}
} // namespace

TEST (PresetFuzz, MutatedTextsForJucesReaderReadSafely)
{
    const auto seeds = lenientSeeds();
    for (const auto& seed : seeds)
        ASSERT_TRUE (parseStrictJsonText (seed.toString()).isVoid() && ! parseJsonText (seed.toString()).isVoid())
            << seed.toString();

    FuzzBudget budget ("lenient texts");
    juce::Random random (budget.seedOr (1118));
    int iteration = 0, readByJuce = 0;
    for (; budget.more (iteration); ++iteration)
    {
        const auto data = mutate (seeds[(size_t) iteration % seeds.size()], random);
        const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
        const auto value = parseJsonText (text);
        ASSERT_TRUE (value.isVoid() || value.isObject() || value.isArray()) << iteration;
        ASSERT_LE (nestingOf (value), maxJsonNesting) << iteration;

        // A text the strict reader refuses reads as JUCE's reader reads it, but for surrogate
        // pairs, which its writer writes the same either way. A line with a number after the
        // text keeps JUCE's reader from reading past its end and changes nothing else it reads:
        // it cannot close what the text left open.
        const auto written = juce::JSON::toString (value, true);
        if (parseStrictJsonText (text).isVoid() && isSafeForJuceJsonReader (text))
        {
            ASSERT_EQ (written, juce::JSON::toString (juce::JSON::parse (text + "\n0"), true)) << iteration;
            ++readByJuce;
        }
        if (value.isVoid())
            continue;

        // What was read, written out again, reads back the same.
        ASSERT_EQ (juce::JSON::toString (parseJsonText (written), true), written) << iteration;

        const auto preset = presetFromVar (value);
        for (const auto& cable : preset.cables)
            ASSERT_TRUE (jackInfos[cable.src].isOutput && ! jackInfos[cable.dst].isOutput) << iteration;
        const auto presetText = juce::JSON::toString (presetToVar (preset), false, 15);
        ASSERT_EQ (presetFromVar (parseJsonText (presetText)).name, preset.name) << iteration;
    }

    // Most mutations leave a text that goes to JUCE's reader.
    EXPECT_GT (readByJuce, iteration / 2);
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
            const juce::uint32 lengths[] = {
                0, 1, 0x7fffffff, 0x80000000, 0xffffffff, (juce::uint32) random.nextInt()
            };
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
