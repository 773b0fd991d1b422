#include "DesktopOpener.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace cmn::platform
{
namespace
{
juce::CriticalSection openerLock;
juce::StringArray& openerCommand()
{
    static juce::StringArray command;
    return command;
}

} // namespace

bool startDetachedProcess (const juce::StringArray& arguments, std::function<void (int status)> onExit)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    std::vector<std::string> storage;
    for (const auto& a : arguments)
        storage.emplace_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const auto error = posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    if (error != 0)
        return false;

    // Reaped in the background so that no zombie is left behind and nobody waits for it.
    std::thread ([pid, onExit = std::move (onExit)]
                 {
                     int status = 0;
                     pid_t reaped = -1;
                     while ((reaped = waitpid (pid, &status, 0)) < 0 && errno == EINTR) {}
                     if (onExit)
                         onExit (reaped == pid && WIFEXITED (status) ? WEXITSTATUS (status) : -1);
                 })
        .detach();
    return true;
}

void setDesktopOpener (const juce::StringArray& commandAndLeadingArguments)
{
    const juce::ScopedLock sl (openerLock);
    openerCommand() = commandAndLeadingArguments;
}

namespace
{
juce::StringArray openerArguments (const juce::String& fileOrAddress)
{
    juce::StringArray arguments;
    {
        const juce::ScopedLock sl (openerLock);
        arguments = openerCommand();
    }
    if (arguments.isEmpty())
        arguments.add ("xdg-open");
    arguments.add (fileOrAddress);
    return arguments;
}
} // namespace

bool openWithDesktop (const juce::String& fileOrAddress)
{
    return fileOrAddress.isNotEmpty() && startDetachedProcess (openerArguments (fileOrAddress));
}

void openWithDesktop (const juce::String& fileOrAddress, std::function<void (bool opened)> whenFinished)
{
    if (fileOrAddress.isEmpty()
        || ! startDetachedProcess (openerArguments (fileOrAddress), [whenFinished] (int status) { whenFinished (status == 0); }))
        whenFinished (false);
}

} // namespace cmn::platform
