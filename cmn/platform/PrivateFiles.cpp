#include "PrivateFiles.h"
#include "FileAccess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmn::platform
{

namespace
{
/** The folder opened and locked against every other holder, or -1. */
int lockFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    if (fd >= 0)
        ::close (fd);
    return -1;
}
} // namespace

HeldPrivateFolder::HeldPrivateFolder (const juce::File& parent, const juce::String& prefix)
{
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        auto pattern = parent.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();
        if (mkdtemp (pattern.data()) == nullptr)
        {
            error = errno;
            return;
        }
        const juce::File made (juce::String (pattern.c_str()));
        // Another download's clean-up may have taken the folder before this lock: then make another.
        descriptor = lockFolder (made);
        struct stat info {};
        if (descriptor >= 0 && ::fstat (descriptor, &info) == 0 && info.st_nlink > 0)
        {
            folder = made;
            return;
        }
        if (descriptor >= 0)
            ::close (std::exchange (descriptor, -1));
    }
    error = EAGAIN;
}

HeldPrivateFolder::~HeldPrivateFolder()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

void removePrivateFolders (const juce::File& parent, const juce::String& prefix)
{
    // Not JUCE's own listing: anyone may put a name that is not UTF-8 into the temporary folder.
    for (const auto& entry : listFolder (parent))
    {
        if (entry.type != FolderEntry::Type::folder || ! entry.name.startsWith (prefix)
            || entry.name.length() != prefix.length() + 6)
            continue;
        const auto child = parent.getChildFile (entry.name);
        struct stat info {};
        if (::lstat (child.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid()
            || (info.st_mode & 0777) != 0700)
            continue;
        // A folder a running download holds stays; the lock also keeps a new holder off while it goes.
        const auto fd = lockFolder (child);
        if (fd < 0)
            continue;
        child.deleteRecursively (false);
        ::close (fd);
    }
}

NewFileOutputStream::NewFileOutputStream (const juce::File& file)
{
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    error = descriptor < 0 ? errno : 0;
    nameTaken = error == EEXIST;
}

NewFileOutputStream::~NewFileOutputStream()
{
    close();
}

bool NewFileOutputStream::close()
{
    if (descriptor < 0)
        return false;
    const auto result = ::close (descriptor);
    descriptor = -1;
    if (result != 0)
        error = errno;
    return result == 0;
}

bool NewFileOutputStream::write (const void* data, size_t numBytes)
{
    if (descriptor < 0)
        return false;
    if (! writeAll (descriptor, data, numBytes))
    {
        error = errno;
        return false;
    }
    position += (juce::int64) numBytes;
    return true;
}

} // namespace cmn::platform
