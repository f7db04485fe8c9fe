#pragma once
// A private home folder for a test or a benchmark: the user preset folder and the settings lie
// under it.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdlib.h>

namespace presettest
{
// Points HOME, and with it the application-data folder and the user preset folder, at a new
// empty temporary folder for the test's life; the previous HOME comes back afterwards.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;

        char pattern[] = "/tmp/morvane-home-XXXXXX";
        if (const char* made = mkdtemp (pattern))
            folder = juce::File (made);
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File folder;

private:
    juce::String previous { "/tmp" };
};
} // namespace presettest
