/*
 * Tests the desktop opener. openWithDesktop hands a text to an external program chosen with
 * setDesktopOpener, returns whether that program started, and can report through a callback
 * whether it succeeded. The tests drive it with a RecordingOpener that captures the arguments it
 * gets, with real programs such as /bin/true and /bin/false, and with a ShellOpener whose script
 * writes its own process id so the test can find the child and wait on it. The checks cover texts
 * passed verbatim with no shell involved, failure reporting, callbacks on the message thread, no
 * extra threads, children reaped elsewhere, and descriptors not inherited. Tests that set an
 * opener by name put back the empty list afterwards, because the setting outlives the test.
 */
#include "MessageLoop.h"
#include "RecordingOpener.h"
#include "cmn/platform/DesktopOpener.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

TEST (DesktopOpener, PassesTheTextAsOneArgumentThatNoShellSees)
{
    // Spaces, quotes, backslashes, ampersands and both forms of command substitution: any shell
    // that parsed these would split the text, or it would run "touch MARKER" and create the marker
    // file.
    const char* texts[] = {
        "/home/user/My Presets/Korvane",
        "https://example.com/a?b=c&d=\"e\"",
        "/tmp/x/$(touch MARKER)",
        "/tmp/x/`touch MARKER`; touch MARKER",
        "it's \\ \"quoted\"",
    };
    for (auto* text : texts)
    {
        RecordingOpener opener;
        // The marker is looked up in the current working directory, because that is where a shell
        // would create it from the relative "touch MARKER".
        const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile ("MARKER");
        // The return value only says that the opener started; the arguments are collected
        // afterwards, once the opener has run.
        ASSERT_TRUE (cmn::platform::openWithDesktop (text)) << text;
        const auto arguments = opener.waitForArguments();
        // Exactly one argument shows that the text was not split at its spaces or semicolons.
        ASSERT_EQ (arguments.size(), 1) << text;
        EXPECT_EQ (arguments[0], juce::String (text));
        // This is checked only after the arguments have arrived, so the opener has already run.
        EXPECT_FALSE (marker.exists()) << text;
    }
}

TEST (DesktopOpener, ReportsAnOpenerThatCannotStart)
{
    // A program path that does not exist cannot be started, so even the immediate return reports
    // failure.
    cmn::platform::setDesktopOpener ({ "/nonexistent/fathomrig-opener" });
    EXPECT_FALSE (cmn::platform::openWithDesktop ("/tmp"));
    cmn::platform::setDesktopOpener ({});
    // With the opener list put back, an empty text is still refused, and so is a detached process
    // with no command line.
    EXPECT_FALSE (cmn::platform::openWithDesktop (""));
    EXPECT_FALSE (cmn::platform::startDetachedProcess ({}));
}

TEST (DesktopOpener, TellsWhetherTheOpenerSucceeded)
{
    // Each row pairs an opener with what the callback must report: exit status 0 counts as opened,
    // while a non-zero exit or a program that cannot start counts as not opened.
    const struct
    {
        const char* opener;
        bool opened;
    } table[] = {
        { "/bin/true", true },
        { "/bin/false", false },
        { "/nonexistent/fathomrig-opener", false },
    };
    for (const auto& row : table)
    {
        cmn::platform::setDesktopOpener ({ row.opener });
        // The value -1 means the callback has not run yet; the callback sets it to 1 or 0.
        int result = -1;
        bool onMessageThread = false;
        cmn::platform::openWithDesktop ("/tmp", [&] (bool opened)
                                        {
                                            result = opened ? 1 : 0;
                                            // Records the thread the callback ran on. The test
                                            // requires the message thread, so callers may touch
                                            // the user interface from inside the callback.
                                            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                                        });
        // Waits until the callback has run, with 60000 passed as the limit; the opener's name is
        // printed on failure.
        EXPECT_TRUE (waitUntil ([&] { return result >= 0; }, 60000)) << row.opener;
        EXPECT_EQ (result, row.opened ? 1 : 0) << row.opener;
        EXPECT_TRUE (onMessageThread) << row.opener;
    }
    cmn::platform::setDesktopOpener ({});
}

namespace
{
// Linux keeps one directory per thread of the process under /proc/self/task, so counting those
// directories counts the threads.
int countThreads()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

/** An opener that writes its process id into a file and then runs the given shell commands. */
struct ShellOpener
{
    juce::TemporaryFile pidFile;

    explicit ShellOpener (const juce::String& commands)
    {
        // For sh -c, $$ is the shell's own process id, and it is written into pidFile before the
        // given commands run. The trailing "opener" argument fills $0.
        cmn::platform::setDesktopOpener ({ "/bin/sh", "-c", "echo $$ > '" + pidFile.getFile().getFullPathName() + "'; " + commands, "opener" });
    }
    // Puts the opener back when the test's ShellOpener goes out of scope, even if an ASSERT
    // returns early.
    ~ShellOpener() { cmn::platform::setDesktopOpener ({}); }

    /** The opener's process id once it has written it; 0 when it did not within the time. */
    pid_t waitForPid() const
    {
        // Polls every 10 ms, up to 1000 times (about 10 seconds), until the file is no longer
        // empty.
        for (int i = 0; i < 1000 && pidFile.getFile().getSize() == 0; ++i)
            juce::Thread::sleep (10);
        // A file that is still empty or holds no number gives getIntValue 0, which the callers
        // reject with ASSERT_GT.
        return (pid_t) pidFile.getFile().loadFileAsString().getIntValue();
    }
};
} // namespace

TEST (DesktopOpener, LeavesNoThreadBehindWhileTheOpenerRuns)
{
    // "sleep 2" keeps the opener alive long enough for the threads to be counted while it runs.
    const ShellOpener opener ("sleep 2");
    // Threads that JUCE starts on the first messages (its timer thread) are none of the opener's.
    deliverMessages();
    const auto before = countThreads();
    bool finished = false;
    cmn::platform::openWithDesktop ("/tmp", [&] (bool) { finished = true; });
    // Waiting for the process id proves the child is already running, so any thread kept to wait
    // for it would exist at this count.
    ASSERT_GT (opener.waitForPid(), 0);
    EXPECT_EQ (countThreads(), before);
    EXPECT_TRUE (waitUntil ([&] { return finished; }, 60000));
    // The threads are counted again after the callback, so none may linger after completion
    // either.
    EXPECT_EQ (countThreads(), before);
}

TEST (DesktopOpener, AnOpenerThatSomeoneElseReapedIsNoFailure)
{
    // A host may reap every child of its process, or ignore SIGCHLD so that the system does.
    const struct
    {
        const char* what;
        bool ignoreChildSignal;
    } table[] = { { "reaped by the host", false }, { "SIGCHLD ignored", true } };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        // Sets SIGCHLD to SIG_IGN and restores the previous action on destruction. With SIGCHLD
        // ignored, Linux reaps children itself, so nothing is left for the opener code to wait on.
        struct IgnoredChildSignal
        {
            struct sigaction previous {};
            IgnoredChildSignal()
            {
                struct sigaction ignore {};
                ignore.sa_handler = SIG_IGN;
                sigaction (SIGCHLD, &ignore, &previous);
            }
            ~IgnoredChildSignal() { sigaction (SIGCHLD, &previous, nullptr); }
        };
        // Held in an optional so the signal is ignored only for its row and restored when the row
        // ends.
        std::optional<IgnoredChildSignal> ignored;
        if (row.ignoreChildSignal)
            ignored.emplace();

        const ShellOpener opener ("exit 0");
        int result = -1;
        cmn::platform::openWithDesktop ("/tmp", [&] (bool opened) { result = opened ? 1 : 0; });
        const auto pid = opener.waitForPid();
        ASSERT_GT (pid, 0);
        if (! row.ignoreChildSignal)
        {
            // Before the message loop runs again, as a host's handler of SIGCHLD would.
            int status = 0;
            // The test reaps the child itself before the message loop gives the opener code a
            // chance to; waitpid must return that pid.
            EXPECT_EQ (waitpid (pid, &status, 0), pid);
        }
        EXPECT_TRUE (waitUntil ([&] { return result >= 0; }, 60000));
        // A child that someone else collected must still be reported as opened, not as a failure.
        EXPECT_EQ (result, 1) << "reported as not opened";
    }
}

TEST (DesktopOpener, LetsGoOfARunningOpenerWhenJuceShutsDown)
{
    // A program of its own, since JUCE shuts down there as in a host that unloads the plug-in.
    juce::ChildProcess program;
    // The macro names a separate program that runs the shutdown check in its own process and exits
    // 0 when the check passes.
    ASSERT_TRUE (program.start (FATHOMRIG_OPENER_SHUTDOWN_CHECK));
    // Output is read to the end before the wait, so the child cannot block on a full pipe; it is
    // printed if the exit code is not 0.
    const auto output = program.readAllProcessOutput();
    EXPECT_TRUE (program.waitForProcessToFinish (60000));
    EXPECT_EQ (program.getExitCode(), 0u) << output;
}

TEST (DesktopOpener, ChildInheritsNoOpenDescriptor)
{
    RecordingOpener opener;
    juce::TemporaryFile open;
    // Opened without O_CLOEXEC, so a plain fork and exec would hand it to the child. A value of at
    // least 3 shows it is not one of the standard streams.
    const auto fd = ::open (open.getFile().getFullPathName().toRawUTF8(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE (fd, 3);
    ASSERT_TRUE (cmn::platform::openWithDesktop ("/tmp"));
    opener.waitForArguments();
    juce::StringArray inherited;
    // The recording opener's descriptors file is read as one path per line, and blank lines are
    // dropped.
    inherited.addLines (opener.descriptors.loadFileAsString());
    inherited.removeEmptyStrings (false);
    ::close (fd);
    EXPECT_FALSE (inherited.contains (open.getFile().getFullPathName())) << inherited.joinIntoString (" ");
    // The standard streams must still be open, on /dev/null, rather than missing in the child.
    EXPECT_TRUE (inherited.contains ("/dev/null"));
}
