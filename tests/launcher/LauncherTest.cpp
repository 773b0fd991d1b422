// The launchers run as the programs they are, from private folders that hold a copy of them and a
// stand-in target (LauncherTarget.cpp). The warning box's texts come from the file named by
// KORVANE_LAUNCHER_MESSAGE_FILE; where the box itself is looked at, it runs on an X server of the
// test's own.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path launcherBuild = FATHOMRIG_LAUNCHER;
const fs::path installerBuild = FATHOMRIG_INSTALLER;
const fs::path targetProgram = FATHOMRIG_LAUNCHER_TARGET;

const std::string reinstall = "Please reinstall the software to correct the problem.";
const std::string failedStart = "A problem was detected with the application.";

/** Variables to set for a child, or to remove (nullopt); the rest of the environment is kept. */
using Environment = std::map<std::string, std::optional<std::string>>;

/** Starts a program with an argument list, optionally in another folder and with one of our
    descriptors as its descriptor 3. Returns its process id, or 0. */
pid_t startProgram (const std::vector<std::string>& arguments, const Environment& changes = {},
                    const fs::path& folder = {}, int descriptor3 = -1)
{
    std::vector<std::string> environment;
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        if (changes.count (text.substr (0, text.find ('='))) == 0)
            environment.push_back (text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            environment.push_back (name + "=" + *value);

    std::vector<char*> argv, envp;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (const auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (! folder.empty())
        posix_spawn_file_actions_addchdir_np (&actions, folder.c_str());
    if (descriptor3 >= 0)
        posix_spawn_file_actions_adddup2 (&actions, descriptor3, 3);
    posix_spawn_file_actions_addclosefrom_np (&actions, descriptor3 >= 0 ? 4 : 3);
    pid_t pid = 0;
    const auto error = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    return error == 0 ? pid : 0;
}

/** The exit code, or -1 for a program that has not ended within a minute (it is then killed). */
int waitForExit (pid_t pid)
{
    for (int i = 0; i < 600; ++i)
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        std::this_thread::sleep_for (100ms);
    }
    kill (pid, SIGKILL);
    waitpid (pid, nullptr, 0);
    return -1;
}

void stopProgram (pid_t pid)
{
    if (pid > 0 && kill (pid, SIGTERM) == 0)
        waitpid (pid, nullptr, 0);
}

bool waitForFile (const fs::path& file)
{
    for (int i = 0; i < 300 && ! fs::exists (file); ++i)
        std::this_thread::sleep_for (50ms);
    return fs::exists (file);
}

std::string readFile (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::vector<std::string> splitAtNul (const std::string& text)
{
    std::vector<std::string> items;
    for (size_t start = 0; start < text.size();)
    {
        const auto end = text.find ('\0', start);
        items.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    return items;
}

/** A private folder for copies of a launcher and what lies next to it. */
struct Sandbox
{
    Sandbox()
    {
        fs::create_directories (folder);
        folder = fs::canonical (folder);
    }
    ~Sandbox() { fs::remove_all (folder); }

    fs::path add (const fs::path& program, const fs::path& name, fs::perms permissions = fs::perms (0755)) const
    {
        const auto file = folder / name;
        fs::create_directories (file.parent_path());
        fs::copy_file (program, file, fs::copy_options::overwrite_existing);
        fs::permissions (file, permissions);
        return file;
    }

    fs::path addText (const fs::path& name, const std::string& text, fs::perms permissions) const
    {
        const auto file = folder / name;
        std::ofstream (file) << text;
        fs::permissions (file, permissions);
        return file;
    }

    /** The arguments the stand-in target got, argv[0] first; nullopt when it never ran. */
    std::optional<std::vector<std::string>> targetArguments (bool waitForIt = true) const
    {
        if (waitForIt ? ! waitForFile (record()) : ! fs::exists (record()))
            return std::nullopt;
        return splitAtNul (readFile (record()));
    }

    /** How the stand-in target was started: its process id, whether it leads its own session, and
        what the descriptors it got beyond the standard three point at. */
    struct TargetInfo
    {
        pid_t pid = 0;
        bool sessionLeader = false;
        std::vector<std::string> descriptors;
    };

    TargetInfo targetInfo() const
    {
        TargetInfo info;
        std::istringstream lines (readFile (record().string() + ".info"));
        std::string word;
        lines >> word >> info.pid >> word >> info.sessionLeader;
        for (std::string line; std::getline (lines, line);)
            if (! line.empty())
                info.descriptors.push_back (line);
        return info;
    }

    fs::path record() const { return folder / "record"; }
    fs::path messageFile() const { return folder / "message.txt"; }

    fs::path folder { juce::File::createTempFile ("launcher").getFullPathName().toStdString() };
};

struct Outcome
{
    int exitCode = -1;
    bool reported = false;
    std::string title, message;
};

/** Runs a launcher with its box's texts going to the sandbox's message file and, unless the
    caller says otherwise, without a display (so that it does not wait for a window). JUCE lets
    one launcher of a build run at a time on the whole machine: one that finds another running
    (another test run's) ends at once with 0 and is tried again. */
Outcome runLauncher (const Sandbox& sandbox, const std::vector<std::string>& arguments, Environment changes = {},
                     const fs::path& folder = {})
{
    changes["KORVANE_LAUNCHER_MESSAGE_FILE"] = sandbox.messageFile().string();
    changes.emplace ("LAUNCHER_TARGET_RECORD", sandbox.record().string());
    changes.emplace ("DISPLAY", std::nullopt);

    Outcome outcome;
    for (int attempt = 0; attempt < 120; ++attempt)
    {
        const auto pid = startProgram (arguments, changes, folder);
        if (pid == 0)
            return outcome;
        outcome.exitCode = waitForExit (pid);
        if (outcome.exitCode != 0)
            break;
        std::this_thread::sleep_for (250ms);
    }
    if (fs::exists (sandbox.messageFile()))
    {
        const auto text = readFile (sandbox.messageFile());
        const auto lineEnd = text.find ('\n');
        outcome.reported = true;
        outcome.title = text.substr (0, lineEnd);
        outcome.message = lineEnd == std::string::npos ? "" : text.substr (lineEnd + 1);
    }
    return outcome;
}

//==============================================================================
/** An X server of the test's own (Xvfb picks a free display), optionally with a window manager,
    so that stacking and focus belong to this test alone. */
class PrivateDisplay
{
public:
    explicit PrivateDisplay (bool withWindowManager)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        serverPid = startProgram ({ "/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp" },
                                  {}, {}, fds[1]);
        close (fds[1]);
        std::string number;
        char c = 0;
        while (serverPid > 0 && read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (fds[0]);
        if (number.empty())
            return;
        name = ":" + number;
        display = XOpenDisplay (name.c_str());
        if (display == nullptr)
            return;
        // JUCE answers a request to close only when these names existed as it started, as they
        // do once any window manager has run.
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XSync (display, False);
        if (! withWindowManager)
            return;

        // A bare configuration: no tray, menus or start-up programs of the system's.
        std::ofstream (configuration.getFile().getFullPathName().toStdString()) << "<JWM><FocusModel>click</FocusModel></JWM>\n";
        wmPid = startProgram ({ "/usr/bin/jwm", "-f", configuration.getFile().getFullPathName().toStdString() },
                              { { "DISPLAY", name } });
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 200 && ! hasProperty (DefaultRootWindow (display), check); ++i)
            std::this_thread::sleep_for (50ms);
    }

    ~PrivateDisplay()
    {
        if (display != nullptr)
            XCloseDisplay (display);
        stopProgram (wmPid);
        stopProgram (serverPid);
    }

    bool isReady (bool withWindowManager) const
    {
        return display != nullptr
            && (! withWindowManager
                || hasProperty (DefaultRootWindow (display), XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False)));
    }

    /** The window a client made, or the frame a window manager put around it. */
    Window topLevelOf (Window window) const
    {
        for (;;)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;
            if (children != nullptr)
                XFree (children);
            if (parent == root)
                return window;
            window = parent;
        }
    }

    /** Top-level windows, bottom first. */
    std::vector<Window> stackingOrder() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> order;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0 && children != nullptr)
        {
            order.assign (children, children + count);
            XFree (children);
        }
        return order;
    }

    /** A viewable top-level window that the given process marked as its own, or 0. */
    Window findWindowOf (pid_t pid) const
    {
        const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
        for (const auto window : stackingOrder())
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            const auto found = XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                                   &count, &remaining, &data) == Success
                            && data != nullptr && count == 1 && (pid_t) *reinterpret_cast<unsigned long*> (data) == pid;
            if (data != nullptr)
                XFree (data);
            if (found)
                return window;
        }
        return 0;
    }

    /** A text property, whatever its encoding. */
    std::string readText (Window window, Atom property) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty (display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                                &remaining, &data) == Success
            && data != nullptr && format == 8)
            text.assign (reinterpret_cast<const char*> (data), count);
        if (data != nullptr)
            XFree (data);
        return text;
    }

    std::string name;
    Display* display = nullptr;

private:
    bool hasProperty (Window window, Atom property) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty (display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count,
                            &remaining, &data);
        if (data != nullptr)
            XFree (data);
        return count > 0;
    }

    juce::TemporaryFile configuration { ".jwmrc" };
    pid_t serverPid = 0, wmPid = 0;
};
} // namespace

//==============================================================================
TEST (Launcher, TitleIsMadeFromTheLaunchersFileName)
{
    const std::pair<const char*, const char*> table[] = {
        { "Fathomrig_Win_x64", "Korvane Fathomrig" },
        { "kv-Fathomrig-x32", "Korvane Fathomrig" },
        { "Korvane Launcher", "Korvane Launcher" },
        { "KV_Bassline_WIN64", "Korvane Bassline" },
        { "Kv Tube win32", "Korvane Tube" },
        { "korvane-amp-32", "korvane amp" },
        { "Window", "Korvane dow" },
        { "Fathomrig.x86", "Korvane Fathomrig" },
    };
    for (const auto& [fileName, title] : table)
    {
        SCOPED_TRACE (fileName);
        Sandbox sandbox;
        const auto launcher = sandbox.add (launcherBuild, fileName);
        const auto outcome = runLauncher (sandbox, { launcher.string() });
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_EQ (outcome.title, title);
        EXPECT_EQ (outcome.message, "Unable to run software: a file " + launcher.stem().string()
                                        + ".dll not found." + reinstall);
    }
}

TEST (Launcher, PassesItsArgumentsExactlyToATargetInItsOwnSession)
{
    const std::vector<std::vector<std::string>> table = {
        {},
        { "", "two words", "  padded  ", "\"double\" quotes", "'single'", "$(touch MARKER)",
          "`touch MARKER`; touch MARKER", "back\\slash", "-x", "--flag=1", "tab\there", "new\nline",
          "\xc3\xbcnicode", "\xff\xfe not UTF-8", "" },
    };
    for (const auto& arguments : table)
    {
        Sandbox sandbox;
        const auto launcher = sandbox.add (launcherBuild, "Fathomrig");
        const auto target = sandbox.add (targetProgram, "Fathomrig.dll");
        std::vector<std::string> command { launcher.string() };
        command.insert (command.end(), arguments.begin(), arguments.end());

        const auto outcome = runLauncher (sandbox, command, {}, sandbox.folder);
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_FALSE (outcome.reported) << outcome.message;

        std::vector<std::string> expected { target.string() };
        expected.insert (expected.end(), arguments.begin(), arguments.end());
        const auto received = sandbox.targetArguments();
        ASSERT_TRUE (received.has_value());
        EXPECT_EQ (*received, expected);
        EXPECT_FALSE (fs::exists (sandbox.folder / "MARKER"));
        const auto info = sandbox.targetInfo();
        EXPECT_TRUE (info.sessionLeader);
        EXPECT_TRUE (info.descriptors.empty()) << info.descriptors.front();
    }
}

TEST (Launcher, ReportsATargetThatIsMissingOrCannotStart)
{
    const std::string missing = "a file Fathomrig.dll not found.";
    const struct
    {
        const char* what;
        std::function<void (const Sandbox&)> prepare;
        std::string text;
    } table[] = {
        { "missing", [] (const Sandbox&) {}, missing },
        { "a folder in its place", [] (const Sandbox& s) { fs::create_directory (s.folder / "Fathomrig.dll"); }, missing },
        { "not executable", [] (const Sandbox& s) { s.add (targetProgram, "Fathomrig.dll", fs::perms (0644)); }, failedStart },
        { "not a program", [] (const Sandbox& s) { s.addText ("Fathomrig.dll", "just text\n", fs::perms (0755)); }, failedStart },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        Sandbox sandbox;
        const auto launcher = sandbox.add (launcherBuild, "Fathomrig");
        row.prepare (sandbox);
        const auto outcome = runLauncher (sandbox, { launcher.string() });
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_EQ (outcome.title, "Korvane Fathomrig");
        EXPECT_EQ (outcome.message, "Unable to run software: " + row.text + reinstall);
        EXPECT_FALSE (sandbox.targetArguments (false).has_value());
    }
}

TEST (Launcher, FoundThroughPathFromAnotherFolderItStartsTheTargetBesideItself)
{
    Sandbox sandbox;
    sandbox.add (launcherBuild, "bin/Fathomrig");
    const auto target = sandbox.add (targetProgram, "bin/Fathomrig.dll");
    // A program of the same name in the current folder must not be the one started.
    fs::create_directory (sandbox.folder / "elsewhere");
    const auto decoyRan = sandbox.folder / "decoy-ran";
    sandbox.addText ("elsewhere/Fathomrig.dll", "#!/bin/sh\ntouch '" + decoyRan.string() + "'\n", fs::perms (0755));

    const auto outcome = runLauncher (sandbox, { "/usr/bin/env", "PATH=" + (sandbox.folder / "bin").string(), "Fathomrig", "one" },
                                      {}, sandbox.folder / "elsewhere");
    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_FALSE (outcome.reported) << outcome.message;
    const auto received = sandbox.targetArguments();
    ASSERT_TRUE (received.has_value());
    EXPECT_EQ (*received, (std::vector<std::string> { target.string(), "one" }));
    EXPECT_FALSE (fs::exists (decoyRan));
}

TEST (Launcher, InstallerReportsAMissingPayloadUnderItsOwnName)
{
    Sandbox sandbox;
    const auto installer = sandbox.add (installerBuild, "Fathomrig_Setup_x64");
    const auto outcome = runLauncher (sandbox, { installer.string() });
    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_EQ (outcome.title, "Korvane Windows Installer");
    EXPECT_EQ (outcome.message, "An installation data (Fathomrig_Setup_x64.data) could not be found!\r\n\r\n"
                                "For the installer to run properly, be sure that you\r\n"
                                "first extract all files from the install zip-archive.");
}

TEST (Launcher, InstallerStartsOnlyAPayloadThatNoOneElseCanHaveChanged)
{
    const struct
    {
        const char* what;
        fs::perms permissions;
        uid_t owner;
        bool starts;
    } table[] = {
        { "owner may write", fs::perms (0755), geteuid(), true },
        { "owner only", fs::perms (0700), geteuid(), true },
        { "group may write", fs::perms (0775), geteuid(), false },
        { "others may write", fs::perms (0757), geteuid(), false },
        { "another user's", fs::perms (0755), 65534, false },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        if (row.owner != geteuid() && geteuid() != 0)
            continue; // only root can give a file away
        Sandbox sandbox;
        const auto installer = sandbox.add (installerBuild, "Setup");
        const auto payload = sandbox.add (targetProgram, "Setup.data", row.permissions);
        ASSERT_EQ (chown (payload.c_str(), row.owner, (gid_t) -1), 0);

        const auto outcome = runLauncher (sandbox, { installer.string(), "--lang", "de de" });
        EXPECT_EQ (outcome.exitCode, 1);
        const auto received = sandbox.targetArguments (row.starts);
        if (row.starts)
        {
            EXPECT_FALSE (outcome.reported) << outcome.message;
            ASSERT_TRUE (received.has_value());
            EXPECT_EQ (*received, (std::vector<std::string> { payload.string(), "--lang", "de de" }));
        }
        else
        {
            EXPECT_FALSE (received.has_value());
            EXPECT_EQ (outcome.title, "Korvane Windows Installer");
            EXPECT_EQ (outcome.message, failedStart + "\r\n" + reinstall);
        }
    }
}

TEST (Launcher, BringsTheTargetsWindowToTheFrontWithOrWithoutAWindowManager)
{
    for (const bool withWindowManager : { false, true })
    {
        SCOPED_TRACE (withWindowManager ? "window manager" : "bare X server");
        PrivateDisplay screen (withWindowManager);
        ASSERT_TRUE (screen.isReady (withWindowManager)) << "needs Xvfb and jwm (scripts/install-deps.sh)";
        Sandbox sandbox;
        const auto launcher = sandbox.add (launcherBuild, "Fathomrig");
        sandbox.add (targetProgram, "Fathomrig.dll");

        const auto outcome = runLauncher (sandbox, { launcher.string() },
                                          { { "DISPLAY", screen.name }, { "LAUNCHER_TARGET_WINDOW", "1" } });
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_FALSE (outcome.reported) << outcome.message;

        const auto windowsFile = sandbox.record().string() + ".windows";
        ASSERT_TRUE (waitForFile (windowsFile));
        Window own = 0, cover = 0;
        std::istringstream (readFile (windowsFile)) >> own >> cover;
        const auto order = screen.stackingOrder();
        const auto ownPosition = std::find (order.begin(), order.end(), screen.topLevelOf (own));
        const auto coverPosition = std::find (order.begin(), order.end(), screen.topLevelOf (cover));
        ASSERT_NE (ownPosition, order.end());
        ASSERT_NE (coverPosition, order.end());
        EXPECT_GT (ownPosition, coverPosition) << "the target's window is still below the window that covered it";

        Window focus = 0;
        int revert = 0;
        XGetInputFocus (screen.display, &focus, &revert);
        EXPECT_EQ (focus, own);

        stopProgram (sandbox.targetInfo().pid);
    }
}

TEST (Launcher, EndsWhenTheTargetShowsNoWindow)
{
    PrivateDisplay screen (false);
    ASSERT_TRUE (screen.isReady (false));
    Sandbox sandbox;
    const auto launcher = sandbox.add (launcherBuild, "Fathomrig");
    sandbox.add (targetProgram, "Fathomrig.dll");

    // The launcher looks for a window for a while, then gives up without a word.
    const auto outcome = runLauncher (sandbox, { launcher.string() }, { { "DISPLAY", screen.name } });
    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_FALSE (outcome.reported) << outcome.message;
    EXPECT_TRUE (sandbox.targetArguments().has_value());
}

TEST (Launcher, ShowsItsWarningBoxAndMeanwhileASecondLauncherStartsNothing)
{
    PrivateDisplay screen (false);
    ASSERT_TRUE (screen.isReady (false));
    Sandbox first;
    const auto launcher = first.add (launcherBuild, "Fathomrig_Win_x64");

    // Started until it is the one running launcher (another test run may hold that place).
    pid_t pid = 0;
    Window box = 0;
    for (int attempt = 0; attempt < 600 && box == 0; ++attempt)
    {
        if (pid == 0)
            pid = startProgram ({ launcher.string() }, { { "DISPLAY", screen.name } });
        ASSERT_GT (pid, 0);
        std::this_thread::sleep_for (100ms);
        box = screen.findWindowOf (pid);
        if (box == 0 && waitpid (pid, nullptr, WNOHANG) == pid)
            pid = 0;
    }
    ASSERT_NE (box, 0u) << "no warning box showed up";

    // JUCE names the window just after showing it.
    std::string title;
    for (int i = 0; i < 100 && title.empty(); ++i)
    {
        title = screen.readText (box, XA_WM_NAME);
        if (title.empty())
            std::this_thread::sleep_for (50ms);
    }
    EXPECT_EQ (title, "Korvane Fathomrig");

    Sandbox second;
    const auto secondLauncher = second.add (launcherBuild, "Fathomrig");
    second.add (targetProgram, "Fathomrig.dll");
    const auto secondPid = startProgram ({ secondLauncher.string(), "x" },
                                         { { "DISPLAY", std::nullopt },
                                           { "LAUNCHER_TARGET_RECORD", second.record().string() },
                                           { "KORVANE_LAUNCHER_MESSAGE_FILE", second.messageFile().string() } });
    EXPECT_EQ (waitForExit (secondPid), 0);
    EXPECT_FALSE (second.targetArguments (false).has_value());
    EXPECT_FALSE (fs::exists (second.messageFile()));

    // Closing the box the way a window manager asks a window to close.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = box;
    event.xclient.message_type = XInternAtom (screen.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (screen.display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (screen.display, box, False, NoEventMask, &event);
    XFlush (screen.display);
    EXPECT_EQ (waitForExit (pid), 1);
}
