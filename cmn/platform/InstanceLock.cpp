#include "InstanceLock.h"
#include "Environment.h"
#include "UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmn::platform
{
namespace
{
bool isPrivateFolder (const juce::String& path)
{
    struct stat info {};
    return lstat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == getuid()
           && (info.st_mode & 0777) == 0700;
}
} // namespace

juce::File getRuntimeFolder (const juce::File& sharedTemporaryFolder)
{
    const auto runtime = getEnvironmentFolder ("XDG_RUNTIME_DIR");
    if (runtime.state == EnvironmentFolder::State::folder && isPrivateFolder (runtime.folder.getFullPathName()))
        return runtime.folder;

    // Without a session's runtime folder: one of this user's own in the shared temporary folder,
    // never one someone else made; any other user may have taken that name first, so then one in
    // the home folder.
    const auto home = getUserHomeFolder();
    for (const auto& fallback : { sharedTemporaryFolder.getChildFile ("runtime-" + juce::String ((int) getuid())),
                                  home == juce::File() ? juce::File() : home.getChildFile (".cache/runtime") })
    {
        if (fallback == juce::File())
            continue;
        mkdir (fallback.getParentDirectory().getFullPathName().toRawUTF8(), 0700);
        mkdir (fallback.getFullPathName().toRawUTF8(), 0700);
        if (isPrivateFolder (fallback.getFullPathName()))
            return fallback;
    }
    return {};
}

LockState lockFile (const juce::File& file, int& fd)
{
    fd = open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return LockState::unavailable;
    if (flock (fd, LOCK_EX | LOCK_NB) == 0)
        return LockState::taken;
    if (errno == EWOULDBLOCK)
        return LockState::heldByAnother;
    close (fd);
    fd = -1;
    return LockState::unavailable;
}

} // namespace cmn::platform
