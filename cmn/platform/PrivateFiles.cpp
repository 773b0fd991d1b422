#include "PrivateFiles.h"
#include "FileAccess.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmn::platform
{

juce::File createPrivateFolder (const juce::File& parent, const juce::String& prefix)
{
    auto pattern = parent.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern));
}

void removePrivateFolders (const juce::File& parent, const juce::String& prefix)
{
    for (const auto& child : parent.findChildFiles (juce::File::findDirectories, false, prefix + "??????"))
    {
        struct stat info {};
        if (::lstat (child.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid()
            && (info.st_mode & 0777) == 0700)
            child.deleteRecursively (false);
    }
}

NewFileOutputStream::NewFileOutputStream (const juce::File& file)
{
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    nameTaken = descriptor < 0 && errno == EEXIST;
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
    return result == 0;
}

bool NewFileOutputStream::write (const void* data, size_t numBytes)
{
    if (descriptor < 0)
        return false;
    if (! writeAll (descriptor, data, numBytes))
        return false;
    position += (juce::int64) numBytes;
    return true;
}

} // namespace cmn::platform
