#include "DesktopOpener.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

/** The children started here that have not ended yet, each watched on the message thread through
    a descriptor that becomes readable when it ends. Deleted with JUCE's other singletons when the
    last user of JUCE in this module ends (a host unloading the plug-in): it then lets go of the
    children still running, so that nothing of this module's is left to run when they end. */
class ChildWatcher : private juce::DeletedAtShutdown
{
public:
    ~ChildWatcher() override
    {
        for (const auto& child : children)
            forget (child.first);
        clearSingletonInstance();
    }

    void watch (int pidFd, std::function<void (std::optional<int>)> onExit)
    {
        children[pidFd] = std::move (onExit);
        juce::LinuxEventLoop::registerFdCallback (pidFd, [this] (int fd) { childEnded (fd); });
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ChildWatcher)

private:
    void childEnded (int pidFd)
    {
        siginfo_t info {};
        const auto reaped = waitid (P_PIDFD, (id_t) pidFd, &info, WEXITED | WNOHANG) == 0;
        if (reaped && info.si_pid == 0)
            return; // still running
        // Not reaped here: the host reaped it, or ignores SIGCHLD, so how it ended is unknown.
        std::optional<int> status;
        if (reaped)
            status = info.si_code == CLD_EXITED ? info.si_status : -1;

        const auto onExit = std::move (children[pidFd]);
        children.erase (pidFd);
        forget (pidFd);
        if (onExit)
            onExit (status);
    }

    static void forget (int pidFd)
    {
        juce::LinuxEventLoop::unregisterFdCallback (pidFd);
        close (pidFd);
    }

    std::map<int, std::function<void (std::optional<int>)>> children;
};

JUCE_IMPLEMENT_SINGLETON (ChildWatcher)
} // namespace

bool startDetachedProcess (const juce::StringArray& arguments, std::function<void (std::optional<int> status)> onExit)
{
    JUCE_ASSERT_MESSAGE_THREAD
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

    // Without a descriptor to watch (a kernel before 5.3, or one that refuses the call) how the
    // child ends cannot be known; it is left for the system to reap when this process ends.
    // Called directly: glibc 2.36's header declares its wrapper without C linkage.
    const auto pidFd = (int) syscall (SYS_pidfd_open, pid, 0);
    if (pidFd < 0)
    {
        if (onExit)
            onExit (std::nullopt);
        return true;
    }
    ChildWatcher::getInstance()->watch (pidFd, std::move (onExit));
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
        || ! startDetachedProcess (openerArguments (fileOrAddress), [whenFinished] (std::optional<int> status)
                                   { whenFinished (status.value_or (0) == 0); }))
        whenFinished (false);
}

} // namespace cmn::platform
