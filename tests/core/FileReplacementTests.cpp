// The writer of whole files that the preset save and the settings save share.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "FileReplacement.h"
#include "PresetTestSupport.h"

namespace
{
// Each test works inside the temporary home folder that the base fixture provides as home.folder.
class FileReplacement : public presettest::WithTemporaryHome
{
protected:
    juce::File at (const char* path) const { return home.folder.getChildFile (path); }

    // The target is stored exactly as given, so a relative target is resolved from the folder that
    // holds the link.
    static void link (const char* target, const juce::File& link)
    {
        ASSERT_EQ (symlink (target, link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
    }

    // The names of the temporary files left in the folders below the home folder.
    juce::StringArray temporariesLeft() const
    {
        juce::StringArray left;
        // The walk is recursive and includes folders, so a temporary left anywhere below the home
        // folder is reported by its relative path.
        for (const auto& entry :
             juce::RangedDirectoryIterator (home.folder, true, "*", juce::File::findFilesAndDirectories))
            if (isReplacementTemporaryName (entry.getFile().getFileName()))
                left.add (entry.getFile().getRelativePathFrom (home.folder));
        return left;
    }
};

mode_t modeOf (const juce::File& file)
{
    struct stat info = {};
    // stat follows links, so this is the mode of the final file; when stat fails the result is
    // 07777, which matches none of the expected modes.
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : (mode_t) 07777;
}

mode_t newFileMode()
{
    // umask can only be read by setting it, so it is set to 0 and then put back straight away;
    // with a umask of 022 the result is 0644, and with 077 it is 0600.
    const auto mask = umask (0);
    umask (mask);
    return 0644 & ~mask;
}
} // namespace

TEST_F (FileReplacement, WritesWholeThroughLinksAndKeepsTheMode)
{
    const juce::MemoryBlock bytes ("new text\n", 9);
    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* written; // where the bytes go, below the home folder; null when the write must fail
        mode_t mode;         // the mode the written file must have
    };
    const auto old = [this] (const char* path, mode_t mode)
    {
        ASSERT_TRUE (at (path).getParentDirectory().createDirectory());
        ASSERT_TRUE (at (path).replaceWithText ("old"));
        ASSERT_EQ (chmod (at (path).getFullPathName().toRawUTF8(), mode), 0);
    };
    // A file the owner cannot read (0200) is expected to end up as 0600. Links are followed to the
    // real file, which gets the bytes, while the link itself is left as a link. Missing folders,
    // link loops, devices, FIFOs and folders must make the write fail.
    const Case cases[] = {
        { "nothing there yet", [] {}, "s", newFileMode() },
        { "a file of mode 0600", [&] { old ("s", 0600); }, "s", 0600 },
        { "a file of mode 0444", [&] { old ("s", 0444); }, "s", 0444 },
        { "a file of mode 0640", [&] { old ("s", 0640); }, "s", 0640 },
        { "a file its owner cannot read", [&] { old ("s", 0200); }, "s", 0600 },
        { "a link to a file", [&] { old ("dot/x", 0600); link ("dot/x", at ("s")); }, "dot/x", 0600 },
        { "a link to a link to a file", [&] { old ("dot/x", 0640); link ("dot/y", at ("s")); link ("x", at ("dot/y")); }, "dot/x", 0640 },
        { "a link that leads nowhere yet", [&] { ASSERT_TRUE (at ("dot").createDirectory()); link ("dot/x", at ("s")); }, "dot/x", newFileMode() },
        { "a link on from a linked folder", [&] {
              ASSERT_TRUE (at ("real/cfg").createDirectory());
              ASSERT_TRUE (at ("real/dot").createDirectory());
              link ("real/cfg", at ("cfg"));
              // ../dot/x is resolved from real/cfg, the folder where the link really lives, not
              // from cfg, so the chain ends at real/dot/x.
              link ("../dot/x", at ("real/cfg/s"));
              link ("cfg/s", at ("s"));
          }, "real/dot/x", newFileMode() },
        { "a link into a folder that is missing", [&] { link ("dot/x", at ("s")); }, nullptr, 0 },
        { "a loop of links", [&] { link ("t", at ("s")); link ("s", at ("t")); }, nullptr, 0 },
        { "a link to a device", [&] { link ("/dev/null", at ("s")); }, nullptr, 0 },
        { "a FIFO", [&] { ASSERT_EQ (mkfifo (at ("s").getFullPathName().toRawUTF8(), 0600), 0); }, nullptr, 0 },
        { "a folder", [&] { ASSERT_TRUE (at ("s/kept").createDirectory()); }, nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case starts from an empty home folder.
        ASSERT_TRUE (home.folder.deleteRecursively());
        ASSERT_TRUE (home.folder.createDirectory());
        c.make();
        struct stat before = {};
        // lstat does not follow links, so this records whether "s" itself existed and whether it
        // was a link.
        const bool wasThere = lstat (at ("s").getFullPathName().toRawUTF8(), &before) == 0;
        const bool wasLink = wasThere && S_ISLNK (before.st_mode);

        juce::String reason;
        const bool ok = replaceFileWhole (at ("s"), bytes, reason);
        EXPECT_EQ (ok, c.written != nullptr) << reason;
        // No temporary file may be left behind, whether the write succeeded or failed.
        EXPECT_EQ (temporariesLeft(), juce::StringArray());

        struct stat after = {};
        // "s" exists afterwards exactly when it existed before or the write succeeded.
        EXPECT_EQ (lstat (at ("s").getFullPathName().toRawUTF8(), &after) == 0, wasThere || c.written != nullptr);
        if (wasThere)
        {
            EXPECT_EQ (S_ISLNK (after.st_mode), wasLink);
            EXPECT_EQ (after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        }
        if (c.written == nullptr)
        {
            EXPECT_TRUE (reason.isNotEmpty());
            // A failed write must not create the missing folder "dot" on its way.
            EXPECT_FALSE (at ("dot").exists());
            continue;
        }
        EXPECT_EQ (endOfSymbolicLinks (at ("s")), at (c.written));
        juce::MemoryBlock now;
        EXPECT_TRUE (at (c.written).loadFileAsData (now));
        EXPECT_EQ (now, bytes);
        EXPECT_EQ (modeOf (at (c.written)), c.mode);
    }
    // A new file whose name begins with "~" lies in its folder, not in the home folder.
    juce::String reason;
    EXPECT_TRUE (replaceFileWhole (at ("./~s"), bytes, reason)) << reason;
    EXPECT_EQ (at ("./~s").getSize(), (juce::int64) bytes.getSize());

    struct stat null = {};
    // After the "link to a device" case, /dev/null must still be a character device and not a file
    // the write replaced.
    ASSERT_EQ (stat ("/dev/null", &null), 0);
    EXPECT_TRUE (S_ISCHR (null.st_mode));
}

// Only ".save-" followed by exactly 16 lowercase hexadecimal digits and ".tmp" counts as a name; a
// prefix, an extra suffix, uppercase digits or a wrong digit count all reject it.
TEST (ReplacementTemporaryName, IsOneShortForm)
{
    struct Case
    {
        const char* name;
        bool ours;
    };
    const Case cases[] = {
        { ".save-0123456789abcdef.tmp", true },       { ".save-0000000000000000.tmp", true },
        { ".save-0123456789abcdef.tmp.json", false }, { ".save-123.tmp", false },
        { ".save-0123456789ABCDEF.tmp", false },      { "x.save-0123456789abcdef.tmp", false },
        { ".save-0123456789abcdef0.tmp", false },     { "Morvane_temp1f2e3d4c.settings", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isReplacementTemporaryName (c.name), c.ours) << c.name;
}
