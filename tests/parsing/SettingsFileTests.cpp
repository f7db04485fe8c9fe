// The standalone settings file is checked before JUCE reads it; a damaged one is moved aside.
#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "../core/PresetTestSupport.h"
#include "SettingsFile.h"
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
        header
            + "<PROPERTIES><VALUE name=\"audioSetup\" val=\" &lt;!DOCTYPE D [&lt;!ENTITY a "
              "&quot;&amp;&amp;a;&quot;&gt;]&gt;&lt;D x=&quot;&amp;a;&quot;/&gt;\"/></PROPERTIES>",
        header + "<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;D&gt;&lt;?a?&gt;b&lt;/D&gt;\"/></PROPERTIES>",
        header + "<PROPERTIES><VALUE name=\"x\" val=\"&unknown;\"/></PROPERTIES>",
        header + "<PROPERTIES>" + juce::String::repeatedString ("<a>", 1000) + "</PROPERTIES>",
        header + "<OTHER/>",
        "not xml",
        "",
        // A saved state whose size JUCE would allocate as it is written before decoding it.
        header + "<PROPERTIES><VALUE name=\"filterState\" val=\"-1.AAAA\"/></PROPERTIES>",
        header + "<PROPERTIES><VALUE name=\"filterState\" val=\"-2147483648.\"/></PROPERTIES>",
        header + "<PROPERTIES><VALUE name=\"filterState\" val=\"4000000000.AAAA\"/></PROPERTIES>",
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

    write ("<PROPERTIES><VALUE name=\"pad\" val=\"" + juce::String::repeatedString ("x", (int) maxSettingsFileBytes)
           + "\"/></PROPERTIES>");
    EXPECT_FALSE (isSafeSettingsFile (settings()));
}

TEST_F (SettingsFile, AByteOrderMarkStaysWhereJuceReadsIt)
{
    writeSound();
    const auto sound = settings().loadFileAsString();
    juce::MemoryBlock bytes ("\xef\xbb\xbf", 3);
    bytes.append (sound.toRawUTF8(), sound.getNumBytesAsUTF8());
    ASSERT_TRUE (settings().replaceWithData (bytes.getData(), bytes.getSize()));

    EXPECT_TRUE (isSafeSettingsFile (settings()));
    EXPECT_EQ (setAsideDamagedSettingsFile (settings()), juce::File());
    juce::PropertiesFile file (settings(), options());
    EXPECT_EQ (file.getIntValue ("windowX"), 10);

    // The mark alone, or before text that fails, is no help.
    for (const char* text :
         { "\xef\xbb\xbf", "\xef\xbb\xbf<PROPERTIES><?a?>b</PROPERTIES>", "\xef\xbb\xbf\xef\xbb\xbf<PROPERTIES/>" })
    {
        ASSERT_TRUE (settings().replaceWithData (text, std::strlen (text)));
        EXPECT_FALSE (isSafeSettingsFile (settings())) << text;
    }
}

// JUCE's PropertiesFile reads a value stored as child elements into its single-line text, and its
// writer streams a null line end for an element that follows a text and has elements below it.
TEST_F (SettingsFile, ValuesStoredAsElementsPassOnlyWhenJuceCanWriteThemOnOneLine)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>";
    const juce::String longAttributes = "<a>t<b one=\"" + juce::String::repeatedString ("x", 70)
                                        + "\" two=\"y\"/>t</a>";
    struct Case
    {
        juce::String value;
        bool kept;
    };
    const Case cases[] = {
        { "<a>t<b><c/></b></a>", false },
        { "<a>t<b><c>u</c>v</b></a>", false }, // an element below it that follows no text
        { "<a>t<b>u<c/></b>t</a>", false },    // its last child is no text
        { longAttributes, false },
        { "<a x=\"&lt;b&gt;t&lt;c&gt;&lt;d/&gt;&lt;/c&gt;&lt;/b&gt;\"/>", true }, // text, not elements
        { "<DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT name=\"x\"/><MIDIINPUT name=\"y\"/></DEVICESETUP>", true },
        { "<a>t<b/>t</a>", true },
        { "<a>t<b>u</b></a>", true },
        { "<a>t<b/><c/></a>", true },
        { "<a>t<b>u<c/>v</b>t</a>", true },
        { "<a>t<b one=\"1\" two=\"2\"/>t</a>", true },
        { "<a><b><c>t</c></b></a>", true },
        { "text alone", true },
        { "t<b><c/></b>", true }, // JUCE takes the first child alone, the text
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        write (header + "<VALUE name=\"x\">" + c.value + "</VALUE></PROPERTIES>");
        EXPECT_EQ (isSafeSettingsFile (settings()), c.kept);
        if (! c.kept)
        {
            EXPECT_DEATH ({ juce::PropertiesFile file (settings(), options()); }, "");
        }

        // A value JUCE would save as such elements, given as text.
        juce::XmlElement asText ("VALUE");
        asText.setAttribute ("name", "x");
        asText.setAttribute ("val", c.value);
        write (header + asText.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
               + "</PROPERTIES>");
        EXPECT_EQ (isSafeSettingsFile (settings()), c.kept || ! c.value.startsWith ("<"));

        // What passes, JUCE reads, writes out again and reads back, and it passes once more.
        if (isSafeSettingsFile (settings()))
        {
            {
                juce::PropertiesFile file (settings(), options());
                file.setValue ("windowX", 1);
                EXPECT_TRUE (file.saveIfNeeded());
            }
            EXPECT_TRUE (isSafeSettingsFile (settings())) << settings().loadFileAsString();
            juce::PropertiesFile file (settings(), options());
            file.setValue ("windowX", 2);
            EXPECT_TRUE (file.saveIfNeeded());
        }
    }
}

// JUCE's reader takes a value as XML when its first character beyond white space is "<", and it
// loops for ever on text after a processing instruction inside an element; which characters are
// white space to it depends on the locale.
TEST_F (SettingsFile, AValueIsReadAsXmlAfterTheWhiteSpaceJucesReaderPassesOver)
{
    const juce::juce_wchar leads[] = { ' ',  '\t',   '\n',   '\v',   '\f',   '\r',   0x1c, 0x85,
                                       0xa0, 0x1680, 0x2000, 0x2028, 0x3000, 0xfeff, 'x' };
    const std::string locale = std::setlocale (LC_ALL, nullptr);
    for (const char* name : { "C", "C.UTF-8" })
    {
        if (std::setlocale (LC_ALL, name) == nullptr)
            continue;
        for (const auto lead : leads)
        {
            const auto first = juce::String::charToString (lead);
            SCOPED_TRACE (juce::String (name) + " U+" + juce::String::toHexString ((int) lead));
            const bool juceReadsXml = juce::parseXML (first + "<a/>") != nullptr;
            juce::XmlElement doc ("PROPERTIES");
            for (const char* key : { "note", "audioSetup" })
            {
                auto* value = doc.createNewChildElement ("VALUE");
                value->setAttribute ("name", key);
                value->setAttribute ("val", first + "<a><?x?>b</a>");
            }
            write (doc.toString());
            EXPECT_EQ (isSafeSettingsFile (settings()), ! juceReadsXml);
        }
    }
    std::setlocale (LC_ALL, locale.c_str());

    // The vertical tab and the form feed are among them in every locale.
    EXPECT_NE (juce::parseXML ("\v<a/>"), nullptr);
    EXPECT_NE (juce::parseXML ("\f<a/>"), nullptr);
}

// Every save reads each value as XML again, as JUCE's PropertiesFile does, to store it as elements.
// A value the check would refuse, whatever gave it, is never handed to JUCE's reader: the save
// fails and says why. Each save runs in a child that an alarm ends should it hang.
TEST_F (SettingsFile, ASaveNeverHandsJucesReaderAValueTheCheckRefuses)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    writeSound();
    const auto sound = settings().loadFileAsString();
    const auto saveWith = [this] (const char* value)
    {
        alarm (20);
        SavedSettings saved (settings(), options());
        saved.properties().setValue ("note", value);
        juce::String reason;
        const bool refused = ! saved.saveIfNeeded (reason) && reason.isNotEmpty();
        std::_Exit (refused ? 0 : 1);
    };

    for (const char* value :
         { "\f<a><?x?>b</a>", "\v<a><?x?>b</a>", "<a><?x?>b</a>", " <!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>" })
    {
        SCOPED_TRACE (value);
        EXPECT_EXIT (saveWith (value), ::testing::ExitedWithCode (0), "");
        EXPECT_EQ (settings().loadFileAsString(), sound);
    }
}

// What a save writes passes the check at the next start, whatever the file it was read from held:
// it saves the values as read, or it fails and the file stays as it was.
TEST_F (SettingsFile, WhatASaveWritesTheNextStartReads)
{
    struct Case
    {
        const char* what;
        juce::String value;
        bool saves;
    };
    const Case cases[] = {
        // 160 KB on one line; JUCE's indented form of it takes 5.2 MB.
        { "deep elements",
          juce::String::repeatedString ("<a>", 59) + juce::String::repeatedString ("<b/>", 40000)
              + juce::String::repeatedString ("</a>", 59),
          true },
        // JUCE's writer stores each as "&#233;": three times the bytes read.
        { "accented letters",
          "<VALUE name=\"many\" val=\"" + juce::String::repeatedString (juce::String::charToString (0xe9), 750000)
              + "\"/>",
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings().getParentDirectory().deleteRecursively();
        writeSound();
        const auto value = c.value.startsWith ("<VALUE") ? c.value : "<VALUE name=\"many\">" + c.value + "</VALUE>";
        write (settings().loadFileAsString().replace ("</PROPERTIES>", value + "\n</PROPERTIES>"));
        const auto given = settings().loadFileAsString();
        ASSERT_TRUE (isSafeSettingsFile (settings()));

        juce::String read;
        juce::String reason;
        bool saved = false;
        {
            SavedSettings settingsRead (settings(), options());
            read = settingsRead.properties().getValue ("many");
            ASSERT_TRUE (read.isNotEmpty());
            settingsRead.properties().setValue ("windowX", 5);
            saved = settingsRead.saveIfNeeded (reason);
        }
        EXPECT_EQ (saved, c.saves) << reason;
        EXPECT_TRUE (isSafeSettingsFile (settings()));
        SavedSettings next (settings(), options());
        EXPECT_EQ (next.properties().getValue ("many"), read);
        EXPECT_EQ (next.properties().getIntValue ("windowX"), saved ? 5 : 10);
        if (! saved)
        {
            EXPECT_EQ (settings().loadFileAsString(), given);
        }
    }
}

// A dotfiles folder may not be mounted or checked out yet: a link that leads nowhere is no damage.
TEST_F (SettingsFile, ALinkStaysAndWhatGoesAsideIsTheFileItLeadsTo)
{
    const auto dotfiles = home.folder.getChildFile ("dotfiles");
    const auto target = dotfiles.getChildFile ("morvane.xml");
    ASSERT_TRUE (dotfiles.createDirectory());
    ASSERT_TRUE (settings().getParentDirectory().createDirectory());
    ASSERT_EQ (symlink ("../dotfiles/morvane.xml", settings().getFullPathName().toRawUTF8()), 0);
    const auto save = [this] (int windowX, juce::String& reason)
    {
        SavedSettings saved (settings(), options());
        saved.properties().setValue ("windowX", windowX);
        return saved.saveIfNeeded (reason);
    };

    juce::String reason;
    EXPECT_EQ (setAsideDamagedSettingsFile (settings()), juce::File());
    EXPECT_TRUE (save (3, reason)) << reason;
    EXPECT_TRUE (settings().isSymbolicLink());
    EXPECT_EQ (juce::PropertiesFile (settings(), options()).getIntValue ("windowX"), 3);

    // A damaged file behind the link goes aside beside itself; so does one a start that never
    // finished was reading.
    ASSERT_TRUE (target.replaceWithText ("not xml"));
    EXPECT_EQ (setAsideDamagedSettingsFile (settings()), dotfiles.getChildFile ("morvane.xml.damaged"));
    EXPECT_TRUE (settings().isSymbolicLink());
    EXPECT_EQ (dotfiles.getChildFile ("morvane.xml.damaged").loadFileAsString(), "not xml");
    EXPECT_TRUE (save (4, reason)) << reason;
    ASSERT_TRUE (startMarkerFile (settings()).replaceWithText ("2147483646"));
    EXPECT_EQ (setAsideSettingsAfterUnfinishedStart (settings()), dotfiles.getChildFile ("morvane.xml.damaged-2"));
    EXPECT_TRUE (settings().isSymbolicLink());
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (startMarkerFile (settings()).exists());

    // With its folder missing, the save fails, says why and makes nothing.
    ASSERT_TRUE (dotfiles.deleteRecursively());
    EXPECT_EQ (setAsideDamagedSettingsFile (settings()), juce::File());
    reason = {};
    EXPECT_FALSE (save (5, reason));
    EXPECT_TRUE (reason.isNotEmpty());
    EXPECT_FALSE (dotfiles.exists());
    EXPECT_TRUE (settings().isSymbolicLink());
}

TEST_F (SettingsFile, SavesGoThroughASymbolicLinkToItsTarget)
{
    writeSound();
    const auto dotfiles = home.folder.getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory());
    const auto target = dotfiles.getChildFile ("morvane.xml");
    ASSERT_TRUE (settings().moveFileTo (target));
    ASSERT_EQ (symlink ("../dotfiles/morvane.xml", settings().getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (setAsideDamagedSettingsFile (settings()), juce::File());
    EXPECT_EQ (settingsFileToWrite (settings()), target);
    const auto other = home.folder.getChildFile ("plain.settings");
    EXPECT_EQ (settingsFileToWrite (other), other);

    {
        // Saved as the programs save it.
        SavedSettings saved (settingsFileToWrite (settings()), options());
        EXPECT_EQ (saved.properties().getIntValue ("windowX"), 10);
        saved.properties().setValue ("windowX", 77);
        juce::String reason;
        ASSERT_TRUE (saved.saveIfNeeded (reason)) << reason;
    }
    EXPECT_TRUE (settings().isSymbolicLink());
    juce::PropertiesFile file (settings(), options());
    EXPECT_EQ (file.getIntValue ("windowX"), 77);
}

// A write the disk cuts short puts down part of the bytes and says nothing; the next one fails.
// Here a limit on the size of the files the process writes stands in for a full disk.
TEST_F (SettingsFile, ASaveTheDiskCutsShortLeavesTheFileAsItWas)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    writeSound();
    const auto sound = settings().loadFileAsString();
    juce::MemoryBlock longer;
    longer.setSize (4 * (size_t) sound.getNumBytesAsUTF8(), true);

    const auto saveOnAFullDisk = [&]
    {
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit {};
        limit.rlim_cur = limit.rlim_max = (rlim_t) sound.getNumBytesAsUTF8();
        setrlimit (RLIMIT_FSIZE, &limit);
        juce::String reason;
        const bool saved = replaceFileWhole (settings(), longer, reason);
        std::_Exit (! saved && reason == std::strerror (EFBIG) ? 0 : 1);
    };
    EXPECT_EXIT (saveOnAFullDisk(), ::testing::ExitedWithCode (0), "");

    EXPECT_EQ (settings().loadFileAsString(), sound);
    EXPECT_EQ (settings().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);

    juce::String reason;
    EXPECT_TRUE (replaceFileWhole (settings(), longer, reason)) << reason;
    EXPECT_EQ (settings().getSize(), (juce::int64) longer.getSize());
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
    struct stat info = {};
    ASSERT_EQ (lstat (fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));

    ASSERT_TRUE (settings().createDirectory());
    EXPECT_NE (setAsideDamagedSettingsFile (settings()), juce::File());
    EXPECT_FALSE (settings().exists());
}

// A link stays whatever it leads to. What is no regular file there is never read: the program starts
// with its defaults, and no save replaces it.
TEST_F (SettingsFile, ALinkToWhatIsNoRegularFileStaysAndIsNeverRead)
{
    settings().getParentDirectory().createDirectory();
    const auto fifo = home.folder.getChildFile ("fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& target : { juce::String ("/dev/zero"), fifo.getFullPathName(), home.folder.getFullPathName() })
    {
        SCOPED_TRACE (target);
        settings().deleteFile();
        ASSERT_EQ (symlink (target.toRawUTF8(), settings().getFullPathName().toRawUTF8()), 0);
        EXPECT_EQ (setAsideDamagedSettingsFile (settings()), juce::File());
        ASSERT_TRUE (startMarkerFile (settings()).replaceWithText ("2147483646"));
        EXPECT_EQ (setAsideSettingsAfterUnfinishedStart (settings()), juce::File());

        // A FIFO nobody writes to would hold JUCE's reader for ever.
        SavedSettings saved (settings(), options());
        EXPECT_EQ (saved.properties().getAllProperties().size(), 0);
        saved.properties().setValue ("windowX", 1);
        juce::String reason;
        EXPECT_FALSE (saved.saveIfNeeded (reason));
        EXPECT_TRUE (settings().isSymbolicLink());
        EXPECT_EQ (juce::File (target).getSiblingFile (juce::File (target).getFileName() + ".damaged").exists(), false);
    }
    struct stat info = {};
    ASSERT_EQ (lstat (fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

TEST (UntrustedText, WellFormedUtf8)
{
    struct Case
    {
        const char* bytes;
        bool wellFormed;
    };
    const Case cases[] = {
        { "plain", true },
        { "\xc3\xa9", true },
        { "\xe2\x82\xac", true },
        { "\xf0\x9f\x8e\xb9", true },
        { "\xf4\x8f\xbf\xbf", true }, // U+10FFFF
        { "\xed\xa0\xbc", true },     // a surrogate half, as JUCE's JSON reader writes one
        { "\xc3", false },
        { "\xe2\x82", false },
        { "\xf0\x9f\x8e", false },
        { "\x80", false },
        { "\xbf", false },
        { "\xc0\xaf", false },
        { "\xc1\xbf", false },
        { "\xe0\x9f\xbf", false },
        { "\xf0\x8f\xbf\xbf", false },
        { "\xf4\x90\x80\x80", false },
        { "\xf5\x80\x80\x80", false },
        { "\xff", false },
        { "\xc3z", false },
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
    { return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth); };
    EXPECT_NE (parseUntrustedXml (nested (maxXmlNesting)), nullptr);
    EXPECT_EQ (parseUntrustedXml (nested (maxXmlNesting + 1)), nullptr);
    // Empty elements and unmatched closing tags add no level.
    EXPECT_NE (parseUntrustedXml ("<r>" + juce::String::repeatedString ("<a/>", 1000) + "</r>"), nullptr);
    EXPECT_EQ (parseUntrustedXml ("<r>" + juce::String::repeatedString ("</x>", 1000) + nested (maxXmlNesting + 1)
                                  + "</r>"),
               nullptr);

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

TEST_F (SettingsFile, OnlyAStartThatNeverFinishedSetsTheFileAside)
{
    writeSound();
    const auto sound = settings().loadFileAsString();

    // No mark: nothing happens. A mark of a start that is over: the file goes aside, mark and all.
    EXPECT_EQ (setAsideSettingsAfterUnfinishedStart (settings()), juce::File());
    ASSERT_TRUE (markStart (settings()));
    EXPECT_TRUE (startMarkerFile (settings()).existsAsFile());
    ASSERT_TRUE (startMarkerFile (settings()).replaceWithText ("2147483646"));
    const auto aside = setAsideSettingsAfterUnfinishedStart (settings());
    EXPECT_EQ (aside, settings().getSiblingFile ("Morvane.settings.damaged"));
    EXPECT_EQ (aside.loadFileAsString(), sound);
    EXPECT_FALSE (settings().exists());
    EXPECT_FALSE (startMarkerFile (settings()).exists());

    // The mark of a start that is still running, another instance's, is left alone.
    writeSound();
    ASSERT_TRUE (startMarkerFile (settings()).replaceWithText (juce::String ((int) getppid())));
    EXPECT_EQ (setAsideSettingsAfterUnfinishedStart (settings()), juce::File());
    EXPECT_TRUE (settings().existsAsFile());

    // A start that finished clears its mark.
    ASSERT_TRUE (markStart (settings()));
    clearStartMark (settings());
    EXPECT_FALSE (startMarkerFile (settings()).exists());
    EXPECT_EQ (setAsideSettingsAfterUnfinishedStart (settings()), juce::File());
    EXPECT_EQ (settings().loadFileAsString(), sound);
}

TEST_F (SettingsFile, WhatIsNoMarkAtTheMarksPathIsLeftAlone)
{
    writeSound();
    const auto sound = settings().loadFileAsString();

    // A folder (empty or not) and a link: no start wrote them, none of them failed.
    const auto marker = startMarkerFile (settings());
    ASSERT_TRUE (marker.getChildFile ("inside").create());
    for (int start = 0; start < 3; ++start)
    {
        EXPECT_EQ (setAsideSettingsAfterUnfinishedStart (settings()), juce::File());
        clearStartMark (settings());
    }
    EXPECT_FALSE (markStart (settings()));
    ASSERT_TRUE (marker.getChildFile ("inside").deleteFile());
    EXPECT_EQ (setAsideSettingsAfterUnfinishedStart (settings()), juce::File());
    clearStartMark (settings());
    EXPECT_TRUE (marker.isDirectory());
    ASSERT_TRUE (marker.deleteRecursively());

    ASSERT_EQ (symlink ("/nowhere/at/all", marker.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (setAsideSettingsAfterUnfinishedStart (settings()), juce::File());
    EXPECT_EQ (settings().loadFileAsString(), sound);
    EXPECT_FALSE (settings().getSiblingFile ("Morvane.settings.damaged").exists());
}

// Another copy whose start is under way writes its mark and clears it once its window is up; a
// mark that goes while this copy reads it is no start that failed.
TEST_F (SettingsFile, AMarkClearedWhileItIsReadSetsNothingAside)
{
    writeSound();
    const auto sound = settings().loadFileAsString();
    const auto marker = startMarkerFile (settings());
    const auto written = marker.getSiblingFile ("other copy's mark");
    const auto otherPid = juce::String ((int) getppid());

    std::atomic<bool> running { true };
    std::thread otherCopy (
        [&]
        {
        while (running)
        {
            written.replaceWithText (otherPid);
            std::rename (written.getFullPathName().toRawUTF8(), marker.getFullPathName().toRawUTF8());
            unlink (marker.getFullPathName().toRawUTF8());
        }
    });

    int setAside = 0;
    const auto end = juce::Time::getMillisecondCounter() + 1000;
    for (int check = 0; check < 200000 && setAside == 0 && juce::Time::getMillisecondCounter() < end; ++check)
        if (setAsideSettingsAfterUnfinishedStart (settings()) != juce::File())
            ++setAside;
    running = false;
    otherCopy.join();

    EXPECT_EQ (setAside, 0);
    EXPECT_EQ (settings().loadFileAsString(), sound);
}

TEST_F (SettingsFile, OnlyOwnStaleTemporaryFilesAreRemoved)
{
    const auto folder = settings().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (2);
    const auto make = [&] (const char* name, bool stale)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("x"));
        if (stale)
        {
            EXPECT_TRUE (file.setLastModificationTime (old));
        }
        return file;
    };

    struct Case
    {
        const char* name;
        bool stale;
        bool removed;
    };
    const Case cases[] = {
        { "Morvane_temp1f2e3d4c.settings", true, true },
        { "Morvane_temp1f2e3d4c2.settings", true, true }, // JUCE's second try at the name
        { "Morvane_temp1f2e3d4c.settings.x", true, false },
        { "Morvane_tempxyz.settings", true, false },
        { "Morvane_temp.settings", true, false },
        { "Morvane FX_temp1f2e3d4c.settings", true, false }, // the other program's
        { "Morvane_temp99.settings", false, false },         // a save under way
        { "Morvane.settings", true, false },
        { "notes.txt", true, false },
    };
    for (const auto& c : cases)
        make (c.name, c.stale);

    // A link and a folder under such a name stay, and so does what the link points to.
    const auto target = make ("target", true);
    const auto link = folder.getChildFile ("Morvane_temp77.settings");
    ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const timeval times[2] = { { old.toMilliseconds() / 1000, 0 }, { old.toMilliseconds() / 1000, 0 } };
    ASSERT_EQ (lutimes (link.getFullPathName().toRawUTF8(), times), 0);
    const auto sub = folder.getChildFile ("Morvane_temp78.settings");
    ASSERT_TRUE (sub.createDirectory());
    ASSERT_TRUE (sub.setLastModificationTime (old));

    EXPECT_EQ (removeStaleTemporaryFiles (folder, [this] (const juce::String& n)
                                          { return isSettingsTemporaryName (settings(), n); }),
               2);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).exists(), ! c.removed) << c.name;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_TRUE (sub.isDirectory());

    // The one temporary name of the whole-file writer, which both saves use now.
    for (const char* name : { ".save-0123456789abcdef.tmp", ".save-0123456789abcdef.tmp.json", ".save-123.tmp",
                              "a.json", ".save-0123456789ABCDEF.tmp" })
        make (name, true);
    EXPECT_EQ (removeStaleTemporaryFiles (folder, isReplacementTemporaryName), 1);
    EXPECT_FALSE (folder.getChildFile (".save-0123456789abcdef.tmp").exists());
    EXPECT_TRUE (folder.getChildFile (".save-123.tmp").exists());
    EXPECT_TRUE (folder.getChildFile (".save-0123456789abcdef.tmp.json").exists());
}

TEST (UntrustedText, JuceBase64)
{
    // What JUCE's encoder writes, for sizes that fill the last character to each extent.
    for (const size_t size : { (size_t) 0, (size_t) 1, (size_t) 2, (size_t) 3, (size_t) 4, (size_t) 5, (size_t) 1000 })
    {
        juce::MemoryBlock block (size);
        for (size_t i = 0; i < size; ++i)
            block[i] = (char) (i * 37 + 11);
        const auto text = block.toBase64Encoding();
        EXPECT_TRUE (isJuceBase64 (text, 1000)) << text;
        EXPECT_FALSE (isJuceBase64 (text + "A", 1000)) << text;
        if (size > 0)
        {
            EXPECT_FALSE (isJuceBase64 (text.dropLastCharacters (1), 1000)) << text;
            EXPECT_FALSE (isJuceBase64 (text, (juce::int64) size - 1)) << text;
        }
    }

    for (const char* text : { "-1.AAAA", "-2147483648.", "+1.AA", " 1.AA", "1 .AA", "1", ".", "", "1.A-", "1.A/",
                              "1.AA ", "99999999999999999999999.AA", "0x1.AA", "1e1.AAAAAAAAAAAAAA" })
        EXPECT_FALSE (isJuceBase64 (text, maxStateBytes)) << text;
}
