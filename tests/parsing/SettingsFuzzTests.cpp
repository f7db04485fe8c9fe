// Deterministic mutation fuzzing of the standalone settings file: the check, and for a file that
// passes it what the standalone window then does with it (JUCE's PropertiesFile reads it, the
// device setup is read as XML, the saved state is decoded and restored, new values are set and the
// file is saved). Whatever arrives, nothing crashes, hangs or reads outside its buffer (the
// sanitizer run builds these tests too), a file that fails the check is moved aside, and what the
// program saves passes the check at the next start.
#include <gtest/gtest.h>

#include "FuzzSupport.h"
#include "../core/PresetTestSupport.h"
#include "SettingsFile.h"

using namespace fuzzing;

namespace
{
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Morvane";
    o.filenameSuffix = ".settings";
    o.folderName = "~/.config";
    return o;
}

// Settings files as the program writes them, and as a user may leave them by hand: values in
// elements with text between them, a byte-order mark, no state, and shapes that once hung a save
// or made one that the next start refused.
std::vector<juce::MemoryBlock> settingsSeeds()
{
    MorvaneProcessor p;
    p.loadPreset (12);
    juce::MemoryBlock state;
    p.getStateInformation (state);

    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    const juce::String device = "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\" "
                                "audioOutputDeviceName=\"Card &lt;1&gt; &amp; x\">\n"
                                "      <MIDIINPUT name=\"in\"/>\n    </DEVICESETUP>\n  </VALUE>\n";
    const juce::String plain = "  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n  <VALUE name=\"windowX\" val=\"10\"/>\n"
                               "  <VALUE name=\"windowY\" val=\"-20\"/>\n  <VALUE name=\"lastStateFile\" "
                               "val=\"/home/x/a &lt;b&gt;.state\"/>\n";
    // Values a byte or two away from what JUCE's single-line writer cannot write.
    const juce::String mixed = "  <VALUE name=\"x\"><a>t<b one=\"1\">u<c/>v</b>w</a></VALUE>\n"
                               "  <VALUE name=\"y\"><a>t<b one=\""
                               + juce::String::repeatedString ("o", 50)
                               + "\" two=\"2\"/>t</a></VALUE>\n"
                                 "  <VALUE name=\"z\" val=\"&lt;a&gt;t&lt;b&gt;u&lt;c/&gt;v&lt;/b&gt;&lt;/a&gt;\"/>\n";
    const juce::String withState = header + device + plain + "  <VALUE name=\"filterState\" val=\""
                                   + state.toBase64Encoding() + "\"/>\n</PROPERTIES>\n";
    const juce::String handMade = header + device + plain + mixed + "</PROPERTIES>\n";

    // A value whose first character is white space to JUCE's reader alone, before text after a
    // processing instruction; elements 60 levels deep whose indented form is many times larger;
    // the path a link into a dotfiles folder names.
    const juce::String hanging =
        header + plain + "  <VALUE name=\"note\" val=\"&#xC;&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;\"/>\n</PROPERTIES>\n";
    const juce::String awkward = "  <VALUE name=\"audioSetup\" val=\"&#xB;&lt;DEVICESETUP/&gt;\"/>\n"
                                 "  <VALUE name=\"deep\">"
                                 + juce::String::repeatedString ("<a>", 59)
                                 + juce::String::repeatedString ("<b/>", 4000)
                                 + juce::String::repeatedString ("</a>", 59)
                                 + "</VALUE>\n"
                                   "  <VALUE name=\"dotfiles\" val=\"../dotfiles/morvane.xml\"/>\n";
    const juce::String shapes = header + plain + awkward + "</PROPERTIES>\n";

    std::vector<juce::MemoryBlock> seeds;
    seeds.emplace_back (withState.toRawUTF8(), withState.getNumBytesAsUTF8());
    seeds.emplace_back (handMade.toRawUTF8(), handMade.getNumBytesAsUTF8());
    seeds.emplace_back ("\xef\xbb\xbf", 3);
    seeds.back().append (handMade.toRawUTF8(), handMade.getNumBytesAsUTF8());
    seeds.emplace_back (shapes.toRawUTF8(), shapes.getNumBytesAsUTF8());
    seeds.emplace_back (hanging.toRawUTF8(), hanging.getNumBytesAsUTF8());
    return seeds;
}
} // namespace

TEST (SettingsFuzz, MutatedSettingsFilesAreSetAsideOrReadAndSavedSafely)
{
    const auto seeds = settingsSeeds();
    FuzzBudget budget ("settings files");
    juce::Random random (budget.seedOr (20261217));
    presettest::TemporaryHome home;
    MorvaneProcessor p;
    const auto file = settingsOptions().getDefaultFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    int runs = 0, passed = 0;

    for (int iteration = 0; budget.more (iteration); ++iteration)
    {
        ++runs;
        const auto data = mutate (seeds[(size_t) iteration % seeds.size()], random);
        // (JUCE writes no file at all for no bytes.)
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        if (data.isEmpty())
            continue;

        if (! isSafeSettingsFile (file))
        {
            ASSERT_NE (setAsideDamagedSettingsFile (file), juce::File()) << iteration;
            ASSERT_FALSE (file.exists()) << iteration;
            file.getSiblingFile ("Morvane.settings.damaged").deleteFile();
            continue;
        }
        ++passed;

        {
            SavedSettings saved (settingsFileToWrite (file), settingsOptions());
            auto& settings = saved.properties();
            settings.getXmlValue ("audioSetup");
            settings.getBoolValue ("shouldMuteInput", true);
            settings.getIntValue ("windowX");
            juce::MemoryBlock state;
            if (state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > 0)
                p.setStateInformation (state.getData(), (int) state.getSize());

            // What the window stores as it closes.
            p.getStateInformation (state);
            settings.setValue ("filterState", state.toBase64Encoding());
            settings.setValue ("windowX", iteration);
            juce::String reason;
            ASSERT_TRUE (saved.saveIfNeeded (reason)) << iteration << ": " << reason;
        }

        // The next start reads what this one saved.
        ASSERT_TRUE (isSafeSettingsFile (file)) << iteration << "\n" << file.loadFileAsString().substring (0, 2000);
        SavedSettings next (file, settingsOptions());
        ASSERT_EQ (next.properties().getIntValue ("windowX"), iteration);
    }

    // Most mutations break the file (some 3 in 100 pass); enough must pass to test what follows.
    EXPECT_GT (passed, runs / 100);
}
