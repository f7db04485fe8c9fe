// Writes a standalone settings file whose saved state makes the synthesizer play by itself:
// the modulation generator's square wave triggers the keyboard gate, so no key needs to be held.
// With --multi-line-state the state's XML is written in several indented lines, as no program
// saves it, so a test can tell a state the program saved from the one it was given; with
// --state-text TEXT the state holds that XML text instead, whatever it is; with
// --sound-at-the-bounds the sound is as large as a sound may be (the most cables, the longest name
// and colours, their texts holding characters that JUCE's JSON writer escapes as "\a", digit
// runs and brackets), and it is also saved as a user preset under its name.
// Usage: make_test_settings [--multi-line-state | --state-text TEXT | --sound-at-the-bounds] FILE
//                           [DEVICE_TYPE OUTPUT_DEVICE]
#include <juce_audio_utils/juce_audio_utils.h>

#include "MorvaneProcessor.h"

int main (int argc, char** argv)
{
    int first = 1;
    const bool multiLine = argc > 1 && juce::String (argv[1]) == "--multi-line-state";
    const bool givenText = argc > 2 && juce::String (argv[1]) == "--state-text";
    const bool atTheBounds = argc > 1 && juce::String (argv[1]) == "--sound-at-the-bounds";
    first += multiLine || atTheBounds ? 1 : (givenText ? 2 : 0);
    if (argc - first < 1)
        return 64;

    juce::ScopedJuceInitialiser_GUI juceInit;
    MorvaneProcessor processor;

    processor.setCables ({ { findJack ("mg_sq_out"), findJack ("kbd_trig_in"), "yellow" } });
    if (auto* param = processor.parameters.getParameter ("mg_freq"))
        param->setValueNotifyingHost (0.4f);
    if (auto* param = processor.parameters.getParameter ("volume"))
        param->setValueNotifyingHost (0.8f);
    processor.currentPresetName = "Self-Playing Test";

    if (atTheBounds)
    {
        const auto bell = juce::String::charToString ((juce::juce_wchar) 7);
        std::vector<Cable> cables;
        for (int i = 0; (int) cables.size() < maxPatchCables; ++i)
            if (const Cable cable { i % numJacks, (i / numJacks) % numJacks, bell + "12345678901234567890{[{[{[{[{[{" };
                followsPatchRule (cable))
                cables.push_back (cable);
        processor.setCables (cables);
        const auto name = "Take 20261217103000 " + bell + juce::String::repeatedString ("[", 60);
        if (! processor.saveUserPreset (name
                                        + juce::String::repeatedString ("\"", maxPresetTextLength - name.length())))
            return 1;
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    if (multiLine || givenText)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        const auto text = givenText ? juce::String (juce::CharPointer_UTF8 (argv[2])) : xml->toString();
        state.reset();
        juce::MemoryOutputStream out (state, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
    }

    juce::PropertiesFile::Options options;
    options.applicationName = "Morvane";
    options.filenameSuffix = ".settings";
    juce::PropertiesFile settings (juce::File (juce::String (juce::CharPointer_UTF8 (argv[first]))), options);
    settings.setValue ("filterState", state.toBase64Encoding());

    if (argc - first >= 3)
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", juce::String (argv[first + 1]));
        setup.setAttribute ("audioOutputDeviceName", juce::String (argv[first + 2]));
        settings.setValue ("audioSetup", &setup);
    }
    return settings.saveIfNeeded() ? 0 : 1;
}
