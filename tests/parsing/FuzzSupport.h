#pragma once
// The mutation fuzzing harness shared by the fuzzing targets of the readers: the mutations, the
// fragments that make a text interesting to them, and the budget of one target.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>

#include "EmbeddedResources.h"

namespace fuzzing
{
// Pieces that make a mutated text interesting to the readers.
inline const char* const fragments[] = {
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    "\"",
    "'",
    "\\",
    "null",
    "true",
    "-",
    "1e999",
    "-1e999",
    "nan",
    "inf",
    "0.5",
    "\"knobs\"",
    "\"cables\"",
    "\"settings\"",
    "\"src\"",
    "\"dst\"",
    "\"color\"",
    "\"wheel_out\"",
    "\"total_in\"",
    "\"volume\"",
    "\"voices\"",
    "\"\\u0000\"",
    "<",
    ">",
    "/>",
    "</",
    "<!--",
    "-->",
    "<PARAM id=\"volume\" value=\"nan\"/>",
    "&quot;",
    "&amp;",
    "\xc3",
    "\xff",
    // Markup JUCE's XML reader mishandles, and bytes that are no well-formed UTF-8.
    "<!DOCTYPE Morvane [<!ENTITY a \"&a;\">]>",
    "<!ENTITY b \"&a;&a;\">",
    "&a;",
    "&b;",
    "<?a?>",
    "<?a?>b",
    "<?xml?>",
    "<![CDATA[",
    "]]>",
    "&#0;",
    "&#x110000;",
    "&#xD800;",
    "&#65;",
    "\xe2\x82",
    "\xe2\x82\xac",
    "\xed\xa0\x80",
    "\xc0\xaf",
    "\xf4\x90\x80\x80",
    "\"k1\": 1, \"k2\": 2, ",
    "\"settings\": {\"voices\": \"3\"}",
    "\"0.25\"",
    // An attribute without "=" before a processing instruction; numbers too long for an integer.
    "<PARAM x\"><?a?>b\"/>",
    " x\"",
    "123456789012345678901234567890",
    "-99999999999999999999.5e3",
    "0e12345678901",
};

inline juce::MemoryBlock mutate (const juce::MemoryBlock& original, juce::Random& random)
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
            std::printf ("%s: %d runs in %.0f s\n", name, runs,
                         (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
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

inline juce::MemoryBlock resourceBytes (const char* id)
{
    int size = 0;
    const char* data = findResource (id, size);
    return juce::MemoryBlock (data, (size_t) size);
}
} // namespace fuzzing
