// Deterministic mutation fuzzing of the two ways outside data comes in: preset files (read from
// the folder, parsed and read into a Preset, then applied) and state bytes. Whatever arrives,
// nothing crashes, hangs or reads outside its buffer (the sanitizer run builds these tests too),
// every parameter stays finite and in range, and every cable runs from an output to an input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "EmbeddedResources.h"
#include "../core/PresetTestSupport.h"

namespace
{
// Pieces that make a mutated text interesting to the readers.
const char* const fragments[] = {
    "{", "}", "[", "]", ",", ":", "\"", "'", "\\", "null", "true", "-", "1e999", "-1e999", "nan", "inf", "0.5",
    "\"knobs\"", "\"cables\"", "\"settings\"", "\"src\"", "\"dst\"", "\"color\"", "\"wheel_out\"", "\"total_in\"",
    "\"volume\"", "\"voices\"", "\"\\u0000\"", "<", ">", "/>", "</", "<!--", "-->", "<PARAM id=\"volume\" value=\"nan\"/>",
    "&quot;", "&amp;", "\xc3", "\xff",
    // Markup JUCE's XML reader mishandles, and bytes that are no well-formed UTF-8.
    "<!DOCTYPE Morvane [<!ENTITY a \"&a;\">]>", "<!ENTITY b \"&a;&a;\">", "&a;", "&b;", "<?a?>", "<?a?>b", "<?xml?>",
    "<![CDATA[", "]]>", "&#0;", "&#x110000;", "&#xD800;", "&#65;", "\xe2\x82", "\xe2\x82\xac", "\xed\xa0\x80",
    "\xc0\xaf", "\xf4\x90\x80\x80", "\"k1\": 1, \"k2\": 2, ", "\"settings\": {\"voices\": \"3\"}", "\"0.25\"",
    // An attribute without "=" before a processing instruction; numbers too long for an integer.
    "<PARAM x\"><?a?>b\"/>", " x\"", "123456789012345678901234567890", "-99999999999999999999.5e3", "0e12345678901",
};

juce::MemoryBlock mutate (const juce::MemoryBlock& original, juce::Random& random)
{
    juce::MemoryBlock data (original);
    const int operations = 1 + random.nextInt (8);

    for (int op = 0; op < operations; ++op)
    {
        const auto size = (int) data.getSize();
        auto* bytes = static_cast<char*> (data.getData());
        const int at = size > 0 ? random.nextInt (size) : 0;

        switch (random.nextInt (7))
        {
            case 0: // flip bits of one byte
                if (size > 0)
                    bytes[at] = (char) (bytes[at] ^ (1 << random.nextInt (8)));
                break;
            case 1: // replace a byte
                if (size > 0)
                    bytes[at] = (char) random.nextInt (256);
                break;
            case 2: // remove a run
                if (size > 0)
                    data.removeSection ((size_t) at, (size_t) juce::jmin (size - at, 1 + random.nextInt (32)));
                break;
            case 3: // insert a fragment
            {
                const char* f = fragments[random.nextInt ((int) (sizeof (fragments) / sizeof (fragments[0])))];
                data.insert (f, std::strlen (f), (size_t) at);
                break;
            }
            case 4: // duplicate a run
                if (size > 0)
                {
                    const int length = juce::jmin (size - at, 1 + random.nextInt (64));
                    juce::MemoryBlock run (bytes + at, (size_t) length);
                    data.insert (run.getData(), run.getSize(), (size_t) at);
                }
                break;
            case 5: // truncate
                data.setSize ((size_t) at);
                break;
            default: // a burst of one bracket or tag
            {
                const char* f = random.nextBool() ? (random.nextBool() ? "[" : "{\"a\":") : "<a>";
                const int count = random.nextBool() ? 70 : 3000;
                for (int i = 0; i < count; ++i)
                    data.insert (f, std::strlen (f), (size_t) at);
                break;
            }
        }
    }
    return data;
}

// Each target runs a few seconds: under the sanitizers every iteration costs many times more.
#if defined(__SANITIZE_ADDRESS__)
constexpr int iterations = 1000;
#else
constexpr int iterations = 4000;
#endif

// By hand, MORVANE_FUZZ_SECONDS runs each target for that long instead (a long run is no test for
// every build), and MORVANE_FUZZ_SEED starts it from another point.
class FuzzBudget
{
public:
    explicit FuzzBudget (const char* target)
        : name (target),
          seconds (juce::SystemStats::getEnvironmentVariable ("MORVANE_FUZZ_SECONDS", "0").getDoubleValue()),
          seed (juce::SystemStats::getEnvironmentVariable ("MORVANE_FUZZ_SEED", "0").getLargeIntValue())
    {
    }

    ~FuzzBudget()
    {
        if (seconds > 0)
            std::printf ("%s: %d runs in %.0f s\n", name, runs, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    }

    bool more (int iteration)
    {
        runs = iteration;
        if (seconds <= 0)
            return iteration < iterations;
        return (iteration % 64 != 0) || juce::Time::getMillisecondCounterHiRes() - start < seconds * 1000.0;
    }

    juce::int64 seedOr (juce::int64 fixed) const { return seed != 0 ? seed : fixed; }

private:
    const char* name;
    double seconds;
    juce::int64 seed;
    double start = juce::Time::getMillisecondCounterHiRes();
    int runs = 0;
};

juce::MemoryBlock resourceBytes (const char* id)
{
    int size = 0;
    const char* data = findResource (id, size);
    return juce::MemoryBlock (data, (size_t) size);
}
} // namespace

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
