#include "FileReplacement.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* temporaryPrefix = ".save-";
constexpr const char* temporarySuffix = ".tmp";
constexpr int temporaryDigits = 16;

// As many links as the system follows in one path before it calls them a loop.
constexpr int maxLinksFollowed = 40;

juce::String errorText (int error) { return juce::String (juce::CharPointer_UTF8 (std::strerror (error))); }

juce::File realPath (const std::string& path)
{
    char* const resolved = realpath (path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    const auto file = juce::File (juce::String (juce::CharPointer_UTF8 (resolved)));
    std::free (resolved);
    return file;
}

// The end of the path's links, as the system resolves them (a ".." after a link to a folder goes up
// from where that link leads). Where nothing is there yet, its folder must be there. On failure
// the system's error is given.
bool followLinks (const juce::File& file, juce::File& end, int& error)
{
    std::string path = file.getFullPathName().toStdString();
    for (int followed = 0; followed <= maxLinksFollowed; ++followed)
    {
        struct stat info = {};
        if (lstat (path.c_str(), &info) != 0)
        {
            // Nothing there: the path of its folder, resolved, and its own name.
            const auto slash = path.find_last_of ('/');
            const auto name = path.substr (slash + 1);
            const auto folder = realPath (slash == 0 ? "/" : path.substr (0, slash));
            if (folder == juce::File() || name.empty() || name == "." || name == "..")
            {
                error = ENOENT;
                return false;
            }
            // Not getChildFile, which takes a name that begins with "~" for the home folder.
            end = juce::File (folder.getFullPathName() + "/" + juce::String (juce::CharPointer_UTF8 (name.c_str())));
            return true;
        }

        if (! S_ISLNK (info.st_mode))
        {
            end = realPath (path);
            error = errno;
            return end != juce::File();
        }

        char target[PATH_MAX];
        const auto length = readlink (path.c_str(), target, sizeof (target));
        if (length <= 0 || (size_t) length >= sizeof (target))
        {
            error = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string next (target, (size_t) length);
        path = next.front() == '/' ? next : path.substr (0, path.find_last_of ('/') + 1) + next;
    }
    error = ELOOP;
    return false;
}

// Writes every byte, though a write may put down fewer than it was given; a write that puts down
// none says why in errno.
bool writeAll (int fd, const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t written = 0;
    while (written < bytes.getSize())
    {
        const auto got = write (fd, data + written, bytes.getSize() - written);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            if (got == 0)
                errno = EIO;
            return false;
        }
        written += (size_t) got;
    }
    return true;
}
} // namespace

juce::File endOfSymbolicLinks (const juce::File& file)
{
    juce::File end;
    int error = 0;
    if (followLinks (file, end, error))
        return end;

    // A loop has no end; a path whose folder is missing ends where it is.
    return error == ELOOP ? juce::File() : file;
}

bool replaceFileWhole (const juce::File& file, const juce::MemoryBlock& bytes, juce::String& reason)
{
    juce::File target;
    int error = 0;
    if (! followLinks (file, target, error))
    {
        reason = errorText (error);
        return false;
    }
    const auto targetPath = target.getFullPathName();

    struct stat old = {};
    const bool replacing = stat (targetPath.toRawUTF8(), &old) == 0;
    if (! replacing && errno != ENOENT)
    {
        reason = errorText (errno);
        return false;
    }
    if (replacing && ! S_ISREG (old.st_mode))
    {
        reason = "what is at " + targetPath + " is no regular file";
        return false;
    }

    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        const auto random = (juce::uint64) juce::Random::getSystemRandom().nextInt64();
        temporary = target.getSiblingFile (
            temporaryPrefix + juce::String::toHexString ((juce::int64) random).paddedLeft ('0', temporaryDigits)
            + temporarySuffix);
        fd = open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        reason = errorText (errno);
        return false;
    }

    bool whole = (! replacing || fchmod (fd, (old.st_mode & 0777) | S_IRUSR) == 0) && writeAll (fd, bytes)
                 && fsync (fd) == 0;
    if (! whole)
        reason = errorText (errno);
    if (close (fd) != 0 && whole)
    {
        whole = false;
        reason = errorText (errno);
    }
    if (whole && std::rename (temporary.getFullPathName().toRawUTF8(), targetPath.toRawUTF8()) != 0)
    {
        whole = false;
        reason = errorText (errno);
    }
    if (! whole)
        unlink (temporary.getFullPathName().toRawUTF8());
    return whole;
}

bool isReplacementTemporaryName (const juce::String& fileName)
{
    const auto number = fileName.fromFirstOccurrenceOf (temporaryPrefix, false, false)
                            .upToLastOccurrenceOf (temporarySuffix, false, false);
    return fileName == temporaryPrefix + number + temporarySuffix && number.length() == temporaryDigits
           && number.containsOnly ("0123456789abcdef");
}
