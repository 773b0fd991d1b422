#pragma once

#include <juce_core/juce_core.h>

namespace cmn::platform
{

/** The folder for this user's instance locks: $XDG_RUNTIME_DIR when it is a folder of this user's
    own with mode 0700, else such a folder named after the user in the shared temporary folder,
    else (when another user took that name first) one in the home folder; an invalid file when
    none is safe. */
juce::File getRuntimeFolder (const juce::File& sharedTemporaryFolder = juce::File ("/tmp"));

enum class LockState
{
    taken,         ///< this process holds the lock until fd is closed
    heldByAnother, ///< another process holds it; fd is open on the file all the same
    unavailable    ///< the file could not be opened or locked; fd is -1
};

/** Opens the file (created with mode 0600, never through a symbolic link) and takes its exclusive
    lock without waiting. */
LockState lockFile (const juce::File& file, int& fd);

} // namespace cmn::platform
