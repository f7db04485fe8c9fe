// The standalone settings file is checked before JUCE reads it; a damaged one is moved aside.
#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <sys/stat.h>
#include <unistd.h>

#include "../core/PresetTestSupport.h"
#include "UntrustedInput.h"

namespace
{
class SettingsFile : public presettest::WithTemporaryHome
{
protected:
    juce::File settings() const { return home.folder.getChildFile (".config/Morvane.settings"); }

    juce::PropertiesFile::Options options() const
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "Morvane";
        o.filenameSuffix = ".settings";
        o.folderName = "~/.config";
        return o;
    }

    // A settings file as the program writes it: device setup, mute flag, window, state.
    void writeSound() const
    {
        juce::PropertiesFile file (settings(), options());
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioOutputDeviceName", "Card <1> & \"more\"");
        file.setValue ("audioSetup", &setup);
        file.setValue ("shouldMuteInput", true);
        file.setValue ("windowX", 10);
        file.setValue ("lastStateFile", "/home/x/odd <?name?> & <!DOCTYPE>.state");
        MorvaneProcessor p;
        juce::MemoryBlock state;
        p.getStateInformation (state);
        file.setValue ("filterState", state.toBase64Encoding());
        ASSERT_TRUE (file.saveIfNeeded());
    }

    void write (const juce::String& text) const
    {
        settings().getParentDirectory().createDirectory();
        ASSERT_TRUE (settings().replaceWithText (text, false, false, "\n"));
    }
};
} // namespace

TEST_F (SettingsFile, TheProgramsOwnFileIsKept)
{
    // No file at all, then the file the program writes.
    EXPECT_EQ (setAsideDamagedSettingsFile (settings()), juce::File());
    writeSound();
    EXPECT_TRUE (isSafeSettingsFile (settings()));
    EXPECT_EQ (setAsideDamagedSettingsFile (settings()), juce::File());
    EXPECT_TRUE (settings().existsAsFile());

    juce::PropertiesFile file (settings(), options());
    EXPECT_EQ (file.getXmlValue ("audioSetup")->getStringAttribute ("audioOutputDeviceName"), "Card <1> & \"more\"");
    EXPECT_EQ (file.getIntValue ("windowX"), 10);
}

TEST_F (SettingsFile, ADamagedFileIsMovedAsideUnchangedAndJuceStartsFromDefaults)
{
    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const juce::String cases[] = {
        header + "<!DOCTYPE PROPERTIES [<!ENTITY a \"&&a;\">]><PROPERTIES><VALUE name=\"x\" val=\"&a;\"/></PROPERTIES>",
        header + "<PROPERTIES><?a?>b</PROPERTIES>",
        // An entity declaration hidden in a value that JUCE reads as XML again.
        header + "<PROPERTIES><VALUE name=\"audioSetup\" val=\" &lt;!DOCTYPE D [&lt;!ENTITY a &quot;&amp;&amp;a;&quot;&gt;]&gt;&lt;D x=&quot;&amp;a;&quot;/&gt;\"/></PROPERTIES>",
        header + "<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;D&gt;&lt;?a?&gt;b&lt;/D&gt;\"/></PROPERTIES>",
        header + "<PROPERTIES><VALUE name=\"x\" val=\"&unknown;\"/></PROPERTIES>",
        header + "<PROPERTIES>" + juce::String::repeatedString ("<a>", 1000) + "</PROPERTIES>",
        header + "<OTHER/>",
        "not xml",
        "",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 120));
        settings().getParentDirectory().deleteRecursively();
        write (text);
        EXPECT_FALSE (isSafeSettingsFile (settings()));
        const auto aside = setAsideDamagedSettingsFile (settings());
        EXPECT_EQ (aside, settings().getSiblingFile ("Morvane.settings.damaged"));
        EXPECT_FALSE (settings().exists());
        EXPECT_EQ (aside.loadFileAsString(), text);

        juce::PropertiesFile file (settings(), options());
        EXPECT_EQ (file.getAllProperties().size(), 0);
    }

    // Text that is no well-formed UTF-8, and a file larger than the bound.
    settings().deleteFile();
    ASSERT_TRUE (settings().replaceWithData ("<PROPERTIES name=\"\xe2\x82\"/>", 24));
    EXPECT_FALSE (isSafeSettingsFile (settings()));
    EXPECT_NE (setAsideDamagedSettingsFile (settings()), juce::File());

    write ("<PROPERTIES><VALUE name=\"pad\" val=\"" + juce::String::repeatedString ("x", (int) maxSettingsFileBytes) + "\"/></PROPERTIES>");
    EXPECT_FALSE (isSafeSettingsFile (settings()));
}

TEST_F (SettingsFile, EarlierDamagedFilesAreKeptToo)
{
    for (int i = 0; i < 3; ++i)
    {
        write ("damaged " + juce::String (i));
        setAsideDamagedSettingsFile (settings());
    }
    EXPECT_EQ (settings().getSiblingFile ("Morvane.settings.damaged").loadFileAsString(), "damaged 0");
    EXPECT_EQ (settings().getSiblingFile ("Morvane.settings.damaged-2").loadFileAsString(), "damaged 1");
    EXPECT_EQ (settings().getSiblingFile ("Morvane.settings.damaged-3").loadFileAsString(), "damaged 2");
}

TEST_F (SettingsFile, WhatIsNoRegularFileIsMovedAsideWithoutBeingOpened)
{
    settings().getParentDirectory().createDirectory();
    const auto path = settings().getFullPathName().toRawUTF8();

    ASSERT_EQ (mkfifo (path, 0600), 0);
    EXPECT_FALSE (isSafeSettingsFile (settings()));
    const auto fifo = setAsideDamagedSettingsFile (settings());
    struct stat info {};
    ASSERT_EQ (lstat (fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));

    ASSERT_EQ (symlink ("/dev/zero", path), 0);
    EXPECT_NE (setAsideDamagedSettingsFile (settings()), juce::File());
    ASSERT_EQ (symlink ("/nowhere/at/all", path), 0);
    EXPECT_NE (setAsideDamagedSettingsFile (settings()), juce::File());
    ASSERT_TRUE (settings().createDirectory());
    EXPECT_NE (setAsideDamagedSettingsFile (settings()), juce::File());
    EXPECT_FALSE (settings().exists());
}

TEST (UntrustedText, WellFormedUtf8)
{
    struct Case { const char* bytes; bool wellFormed; };
    const Case cases[] = {
        { "plain", true }, { "\xc3\xa9", true }, { "\xe2\x82\xac", true }, { "\xf0\x9f\x8e\xb9", true },
        { "\xf4\x8f\xbf\xbf", true },  // U+10FFFF
        { "\xed\xa0\xbc", true },      // a surrogate half, as JUCE's JSON reader writes one
        { "\xc3", false }, { "\xe2\x82", false }, { "\xf0\x9f\x8e", false }, { "\x80", false }, { "\xbf", false },
        { "\xc0\xaf", false }, { "\xc1\xbf", false }, { "\xe0\x9f\xbf", false }, { "\xf0\x8f\xbf\xbf", false },
        { "\xf4\x90\x80\x80", false }, { "\xf5\x80\x80\x80", false }, { "\xff", false }, { "\xc3z", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedUtf8 (c.bytes, std::strlen (c.bytes)), c.wellFormed)
            << juce::String::toHexString (c.bytes, (int) std::strlen (c.bytes));

    // A zero byte is well-formed UTF-8 but ends an XML text.
    EXPECT_TRUE (isWellFormedUtf8 ("a\0b", 3));
    EXPECT_FALSE (isSafeXmlText ("<a/>\0<b/>", 9));
    EXPECT_NE (parseUntrustedXml ("<a/>\0<!DOCTYPE", 14), nullptr);
}

TEST (UntrustedText, NestingAndAttributesAreBounded)
{
    const auto nested = [] (int depth)
    {
        return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
    };
    EXPECT_NE (parseUntrustedXml (nested (maxXmlNesting)), nullptr);
    EXPECT_EQ (parseUntrustedXml (nested (maxXmlNesting + 1)), nullptr);
    // Empty elements and unmatched closing tags add no level.
    EXPECT_NE (parseUntrustedXml ("<r>" + juce::String::repeatedString ("<a/>", 1000) + "</r>"), nullptr);
    EXPECT_EQ (parseUntrustedXml ("<r>" + juce::String::repeatedString ("</x>", 1000) + nested (maxXmlNesting + 1) + "</r>"), nullptr);

    const auto withAttributes = [] (int count)
    {
        juce::MemoryOutputStream text;
        text << "<r>";
        for (int i = 0; i < count; ++i)
            text << "<a x" << i << "='1'/>";
        text << "</r>";
        return text.toString();
    };
    EXPECT_NE (parseUntrustedXml (withAttributes (maxXmlAttributes)), nullptr);
    EXPECT_EQ (parseUntrustedXml (withAttributes (maxXmlAttributes + 1)), nullptr);

    // References make the reader copy their attribute's value again; text content does not.
    const auto references = [] (int count) { return juce::String::repeatedString ("&amp;x", count); };
    EXPECT_NE (parseUntrustedXml ("<a v=\"" + references (1000) + "\"/>"), nullptr);
    EXPECT_EQ (parseUntrustedXml ("<a v=\"" + references (20000) + "\"/>"), nullptr);
    EXPECT_NE (parseUntrustedXml ("<a>" + references (20000) + "</a>"), nullptr);
}
