// Writes a standalone settings file whose saved state makes the synthesizer play by itself:
// the modulation generator's square wave triggers the keyboard gate, so no key needs to be held.
// Usage: make_test_settings FILE [DEVICE_TYPE OUTPUT_DEVICE]
#include <juce_audio_utils/juce_audio_utils.h>

#include "MorvaneProcessor.h"

int main (int argc, char** argv)
{
    if (argc < 2)
        return 64;

    juce::ScopedJuceInitialiser_GUI juceInit;
    MorvaneProcessor processor;

    processor.setCables ({ { findJack ("mg_sq_out"), findJack ("kbd_trig_in"), "yellow" } });
    if (auto* param = processor.parameters.getParameter ("mg_freq"))
        param->setValueNotifyingHost (0.4f);
    if (auto* param = processor.parameters.getParameter ("volume"))
        param->setValueNotifyingHost (0.8f);

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::PropertiesFile::Options options;
    options.applicationName = "Morvane";
    options.filenameSuffix = ".settings";
    juce::PropertiesFile settings (juce::File (juce::String (juce::CharPointer_UTF8 (argv[1]))), options);
    settings.setValue ("filterState", state.toBase64Encoding());

    if (argc >= 4)
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", juce::String (argv[2]));
        setup.setAttribute ("audioOutputDeviceName", juce::String (argv[3]));
        settings.setValue ("audioSetup", &setup);
    }
    return settings.saveIfNeeded() ? 0 : 1;
}
