// Prints what a standalone settings file's saved state holds, for the program tests: the
// preset name on the first line, then one line "SRC DST COLOUR" per cable (jack identifiers).
// Usage: state_probe SETTINGS_FILE
#include <juce_audio_utils/juce_audio_utils.h>

#include "MorvaneProcessor.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
        return 64;

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (juce::File (juce::String (juce::CharPointer_UTF8 (argv[1]))), options);

    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (settings.getValue ("filterState")) || state.getSize() == 0)
    {
        std::fprintf (stderr, "no saved state in %s\n", argv[1]);
        return 1;
    }

    MorvaneProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    std::printf ("%s\n", processor.currentPresetName.toRawUTF8());
    for (const auto& c : processor.cables)
        std::printf ("%s %s %s\n", jackInfos[c.src].id, jackInfos[c.dst].id, c.color.toRawUTF8());
    return 0;
}
