// The launchers run as the programs they are, from private folders that hold a copy of them and a
// stand-in target (LauncherTarget.cpp). The warning box's texts come from the file named by
// KORVANE_LAUNCHER_MESSAGE_FILE, which only the tests' builds write; where the box itself is
// looked at, it runs on an X server of the test's own.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include "tests/support/PrivateDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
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
using test_support::Environment;
using test_support::PrivateDisplay;
using test_support::startProgram;

// The launcher build each sandbox copies under the name a test needs; the copy's file name decides
// the title of its box and the name of the target it looks for beside it.
const fs::path launcherBuild = FATHOMRIG_LAUNCHER;
const fs::path installerBuild = FATHOMRIG_INSTALLER;
const fs::path targetProgram = FATHOMRIG_LAUNCHER_TARGET;
// The shipped builds serve where the test hook must be absent and, as a target, as a launcher that
// another launcher has to refuse.
const fs::path shippedLauncher = FATHOMRIG_SHIPPED_LAUNCHER;
const fs::path shippedInstaller = FATHOMRIG_SHIPPED_INSTALLER;
// Files are given to this user with chown and forked helpers switch to it; rows and tests that
// need this are skipped unless the tests run as root.
constexpr uid_t otherUser = 65534; // nobody

// Messages are compared by joining strings: the launcher's texts follow one sentence with the next
// with no space between, while the installer's put \r\n between them.
const std::string reinstall = "Please reinstall the software to correct the problem.";
const std::string failedStart = "A problem was detected with the application.";

/** The program's exit code after it ends, waiting up to a minute and calling `meanwhile`, when
    given, at the start and every two seconds; -1 when it had to be killed. */
int waitForExit (pid_t pid, const std::function<void()>& meanwhile = {})
{
    // 600 polls 100 ms apart make up the minute; meanwhile runs when i is 0, 20, 40 and so on, so
    // every 2 s.
    for (int i = 0; i < 600; ++i)
    {
        if (meanwhile && i % 20 == 0)
            meanwhile();
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        std::this_thread::sleep_for (100ms);
    }
    // After the kill, a blocking wait reaps the child, so no zombie is left behind.
    kill (pid, SIGKILL);
    waitpid (pid, nullptr, 0);
    return -1;
}

void stopProgram (pid_t pid)
{
    // The pid > 0 guard matters: kill with 0 would signal the whole process group, the test
    // included, and a negative pid would signal a group; a pid read from a missing info file is 0.
    // The wait reaps only after a delivered signal.
    if (pid > 0 && kill (pid, SIGTERM) == 0)
        waitpid (pid, nullptr, 0);
}

bool waitForFile (const fs::path& file)
{
    // 300 checks 50 ms apart wait up to 15 s.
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
    // Each item ends at its NUL, so the trailing NUL adds no empty item while NULs in a row do:
    // "a\0\0b\0" gives "a", "" and "b".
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
    // folder already holds a fresh temporary name here, since member initialisers run before the
    // body; the folder is created, then made canonical, so that paths built from it have no
    // symlinked parts and compare equal to the target path the target received.
    Sandbox()
    {
        fs::create_directories (folder);
        folder = fs::canonical (folder);
    }
    // Removes the folder and everything a test put in it, links included, at the end of each loop
    // pass or test.
    ~Sandbox() { fs::remove_all (folder); }

    // Copies program to a path relative to the folder, creating subfolders as for bin/Fathomrig
    // and replacing an existing file, then sets the mode explicitly, so the default 0755 holds
    // whatever the source's mode was.
    fs::path add (const fs::path& program, const fs::path& name, fs::perms permissions = fs::perms (0755)) const
    {
        const auto file = folder / name;
        fs::create_directories (file.parent_path());
        fs::copy_file (program, file, fs::copy_options::overwrite_existing);
        fs::permissions (file, permissions);
        return file;
    }

    // Unlike add, this creates no parent folder: callers must make it first, as the PATH test does
    // for elsewhere.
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
        // Waiting suits a target that should run; without it the record is checked once, so a
        // target that must not run costs no 15 s wait. The target program renames its record into
        // place only after writing the .info file, so a present record means the .info file is
        // there too.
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

    // Does not wait: callers read it only after the record or windows file has shown up.
    TargetInfo targetInfo() const
    {
        TargetInfo info;
        std::istringstream lines (readFile (record().string() + ".info"));
        std::string word;
        // The file reads "pid N", "session_leader 0 or 1" and then one descriptor target per line;
        // the two label words land in word and are dropped.
        lines >> word >> info.pid >> word >> info.sessionLeader;
        // The first getline returns the empty rest of the session_leader line, which the empty
        // check skips.
        for (std::string line; std::getline (lines, line);)
            if (! line.empty())
                info.descriptors.push_back (line);
        return info;
    }

    // The target program writes this file and, beside it, record.info and, when it shows windows,
    // record.windows.
    fs::path record() const { return folder / "record"; }
    fs::path messageFile() const { return folder / "message.txt"; }

    fs::path folder { juce::File::createTempFile ("launcher").getFullPathName().toStdString() };
};

// exitCode stays -1 when the launcher could not be started; reported is true only when the
// launcher wrote the message file.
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
    // Set with [] so it always points into this sandbox, while the emplace calls below keep any
    // value the caller passed, such as DISPLAY in the window tests.
    changes["KORVANE_LAUNCHER_MESSAGE_FILE"] = sandbox.messageFile().string();
    changes.emplace ("LAUNCHER_TARGET_RECORD", sandbox.record().string());
    changes.emplace ("DISPLAY", std::nullopt);

    Outcome outcome;
    // Exit 0 means another launcher held the machine-wide place, so the run is repeated after 250
    // ms, up to 120 times; any other code, -1 for a kill included, ends the loop.
    for (int attempt = 0; attempt < 120; ++attempt)
    {
        const auto pid = startProgram (arguments, changes, folder);
        // startProgram gave no process: the outcome is returned unchanged, with exit code -1 and
        // nothing reported.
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
        // The first line is the title and the rest the message; with no newline the whole text is
        // the title and the message stays empty. "Korvane Fathomrig\nUnable..." gives the title
        // "Korvane Fathomrig".
        const auto lineEnd = text.find ('\n');
        outcome.reported = true;
        outcome.title = text.substr (0, lineEnd);
        outcome.message = lineEnd == std::string::npos ? "" : text.substr (lineEnd + 1);
    }
    return outcome;
}

} // namespace

//==============================================================================
TEST (Launcher, TitleIsMadeFromTheLaunchersFileName)
{
    // Each row is a launcher file name and the title its box must show; no target is placed, so
    // every run reports a missing file.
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
        // The missing file is named from the stem: "Fathomrig.x86" looks for Fathomrig.dll, while
        // "Fathomrig_Win_x64" has no extension and looks for Fathomrig_Win_x64.dll.
        EXPECT_EQ (outcome.message, "Unable to run software: a file " + launcher.stem().string()
                                        + ".dll not found." + reinstall);
    }
}

TEST (Launcher, PassesItsArgumentsExactlyToATargetInItsOwnSession)
{
    // The empty row checks a start with no arguments; the other mixes empty strings, whitespace,
    // quotes, shell syntax and bytes that are not UTF-8, each of which must arrive as one
    // unchanged argument.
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

        // Running in the sandbox folder means a shell that expanded $(touch MARKER) or the
        // backquotes would leave MARKER right there.
        const auto outcome = runLauncher (sandbox, command, {}, sandbox.folder);
        // Exit 1 is expected here as well, even though the target started and nothing was
        // reported.
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_FALSE (outcome.reported) << outcome.message;

        std::vector<std::string> expected { target.string() };
        expected.insert (expected.end(), arguments.begin(), arguments.end());
        const auto received = sandbox.targetArguments();
        ASSERT_TRUE (received.has_value());
        EXPECT_EQ (*received, expected);
        EXPECT_FALSE (fs::exists (sandbox.folder / "MARKER"));
        const auto info = sandbox.targetInfo();
        // The target must lead its own session and hold no descriptors beyond 0 to 2, so none of
        // the launcher's open files reach it.
        EXPECT_TRUE (info.sessionLeader);
        EXPECT_TRUE (info.descriptors.empty()) << info.descriptors.front();
    }
}

TEST (Launcher, PassesArgumentsThatAreNotUtf8OnByteForByte)
{
    // A Windows-1252 euro sign in a file name, an overlong form, a surrogate and a sequence cut
    // short: JUCE's own copies of such arguments overran their buffers.
    const std::vector<std::string> table[] = {
        { "\x80" + std::string (1000, 'A') },
        { "\xc1\x81" + std::string (100000, 'A'), "Price 5\x80.txt" },
        { "\xed\xa0\x80" + std::string (100, 'A'), "cut \xe2\x82", "\xe2\x82\xac fine" },
    };
    for (const auto& arguments : table)
    {
        // The last argument names the row in the trace, as the first ones are too long to print
        // usefully.
        SCOPED_TRACE (arguments.back());
        Sandbox sandbox;
        const auto launcher = sandbox.add (launcherBuild, "Fathomrig");
        const auto target = sandbox.add (targetProgram, "Fathomrig.dll");
        std::vector<std::string> command { launcher.string() };
        command.insert (command.end(), arguments.begin(), arguments.end());

        const auto outcome = runLauncher (sandbox, command);
        EXPECT_EQ (outcome.exitCode, 1) << "killed by a signal (128 + its number)";
        EXPECT_FALSE (outcome.reported) << outcome.message;
        std::vector<std::string> expected { target.string() };
        expected.insert (expected.end(), arguments.begin(), arguments.end());
        EXPECT_EQ (sandbox.targetArguments(), expected);
    }
}

TEST (Launcher, ReportsATargetThatIsMissingOrCannotStart)
{
    // A folder where the target should be counts as missing, while a file that exists but cannot
    // run gets the general failure text.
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
        // Opened for reading, it would keep the launcher waiting for a writer.
        { "a named pipe", [] (const Sandbox& s) { mkfifo ((s.folder / "Fathomrig.dll").c_str(), 0755); }, failedStart },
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
        // Checked once, without waiting, since no row should start anything.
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

    // env finds the launcher through PATH, so the launcher is given only the bare name Fathomrig
    // and runs with elsewhere as its current folder, where a decoy with the target's name lies.
    const auto outcome = runLauncher (sandbox, { "/usr/bin/env", "PATH=" + (sandbox.folder / "bin").string(), "Fathomrig", "one" },
                                      {}, sandbox.folder / "elsewhere");
    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_FALSE (outcome.reported) << outcome.message;
    const auto received = sandbox.targetArguments();
    ASSERT_TRUE (received.has_value());
    EXPECT_EQ (*received, (std::vector<std::string> { target.string(), "one" }));
    // The decoy creates decoy-ran if it is ever run.
    EXPECT_FALSE (fs::exists (decoyRan));
}

TEST (Launcher, StartsAScriptTargetAndAScriptPayload)
{
    // Installers for Linux are often shell scripts. The script records its arguments as the
    // stand-in target does.
    const std::string script = "#!/bin/sh\n"
                               "printf '%s\\000' script \"$@\" > \"$LAUNCHER_TARGET_RECORD.part\"\n"
                               "mv \"$LAUNCHER_TARGET_RECORD.part\" \"$LAUNCHER_TARGET_RECORD\"\n";
    // A space and shell syntax inside arguments check that the script gets them unchanged through
    // "$@".
    const std::vector<std::string> arguments { "--lang", "de de", "$(touch MARKER)" };
    const struct
    {
        // A reference to the global paths, which outlive the table.
        const fs::path& build;
        const char* target;
    } table[] = { { launcherBuild, "Fathomrig.dll" }, { installerBuild, "Fathomrig.data" } };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.target);
        Sandbox sandbox;
        const auto launcher = sandbox.add (row.build, "Fathomrig");
        sandbox.addText (row.target, script, fs::perms (0755));
        std::vector<std::string> command { launcher.string() };
        command.insert (command.end(), arguments.begin(), arguments.end());

        const auto outcome = runLauncher (sandbox, command, {}, sandbox.folder);
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_FALSE (outcome.reported) << outcome.message;
        // The script records the word script as its first item instead of its path, so no path is
        // compared here.
        std::vector<std::string> expected { "script" };
        expected.insert (expected.end(), arguments.begin(), arguments.end());
        EXPECT_EQ (sandbox.targetArguments(), expected);
        EXPECT_FALSE (fs::exists (sandbox.folder / "MARKER"));
    }
}

TEST (Launcher, InstallerReportsAMissingPayloadUnderItsOwnName)
{
    Sandbox sandbox;
    const auto installer = sandbox.add (installerBuild, "Fathomrig_Setup_x64");
    const auto outcome = runLauncher (sandbox, { installer.string() });
    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_EQ (outcome.title, "Korvane Windows Installer");
    // The installer keeps its whole file name plus .data in the text, and its lines break with
    // \r\n.
    EXPECT_EQ (outcome.message, "An installation data (Fathomrig_Setup_x64.data) could not be found!\r\n\r\n"
                                "For the installer to run properly, be sure that you\r\n"
                                "first extract all files from the install zip-archive.");
}

TEST (Launcher, InstallerReportsAPayloadThatIsANamedPipeWithoutWaitingForIt)
{
    Sandbox sandbox;
    const auto installer = sandbox.add (installerBuild, "Setup");
    // A FIFO under the payload's name; opening it for reading would block until a writer came, and
    // waitForExit would then kill the installer after a minute and return -1.
    ASSERT_EQ (mkfifo ((sandbox.folder / "Setup.data").c_str(), 0755), 0);
    const auto outcome = runLauncher (sandbox, { installer.string() });
    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_EQ (outcome.title, "Korvane Windows Installer");
    EXPECT_EQ (outcome.message, failedStart + "\r\n" + reinstall);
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
        { "another user's", fs::perms (0755), otherUser, false },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        if (row.owner != geteuid() && geteuid() != 0)
            continue; // only root can give a file away
        Sandbox sandbox;
        const auto installer = sandbox.add (installerBuild, "Setup");
        const auto payload = sandbox.add (targetProgram, "Setup.data", row.permissions);
        // A group of -1 leaves the group unchanged; for the rows owned by the user, this chown to
        // the same owner succeeds without root too.
        ASSERT_EQ (chown (payload.c_str(), row.owner, (gid_t) -1), 0);

        const auto outcome = runLauncher (sandbox, { installer.string(), "--lang", "de de" });
        EXPECT_EQ (outcome.exitCode, 1);
        // Waits for the record only when the payload should start, so refused rows are checked
        // once.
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

TEST (Launcher, InstallerStartsNoPayloadThatALinkOrItsFolderLetsOthersSwap)
{
    enum class Kind
    {
        file,
        link
    };
    const struct
    {
        const char* what;
        Kind kind;
        uid_t owner;
        fs::perms folderPermissions;
        uid_t folderOwner;
        bool starts;
    } table[] = {
        { "in a folder of the user's own", Kind::file, geteuid(), fs::perms (0755), geteuid(), true },
        { "of the user's own in a sticky folder anyone can write", Kind::file, geteuid(), fs::perms (01777), geteuid(), true },
        { "in a folder anyone can write", Kind::file, geteuid(), fs::perms (0777), geteuid(), false },
        { "in a folder the group can write", Kind::file, geteuid(), fs::perms (0775), geteuid(), false },
        { "in another user's folder", Kind::file, geteuid(), fs::perms (0755), otherUser, false },
        { "a link of the user's own", Kind::link, geteuid(), fs::perms (0755), geteuid(), false },
        { "a link owned by another user", Kind::link, otherUser, fs::perms (0755), geteuid(), false },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        // A row needs root when either the payload or the folder goes to another user.
        if ((row.owner != geteuid() || row.folderOwner != geteuid()) && geteuid() != 0)
            continue; // only root can give a file away
        Sandbox sandbox;
        const auto installer = sandbox.add (installerBuild, "Setup");
        const auto payload = sandbox.folder / "Setup.data";
        if (row.kind == Kind::file)
        {
            sandbox.add (targetProgram, "Setup.data");
        }
        else
        {
            // In the link rows the real program sits in a subfolder and Setup.data is a symlink to
            // it; the installer must refuse it whoever owns the link.
            fs::create_directory (sandbox.folder / "real");
            fs::create_symlink (sandbox.add (targetProgram, "real/Setup.data"), payload);
        }
        // lchown changes the link itself and not what it points at; for a plain file it acts as
        // chown.
        ASSERT_EQ (lchown (payload.c_str(), row.owner, (gid_t) -1), 0);
        // 01777 is a sticky folder anyone can write, where only a file's owner can rename or
        // delete it, which is why the user's own file there still starts.
        fs::permissions (sandbox.folder, row.folderPermissions);
        ASSERT_EQ (chown (sandbox.folder.c_str(), row.folderOwner, (gid_t) -1), 0);

        const auto outcome = runLauncher (sandbox, { installer.string() });
        EXPECT_EQ (outcome.exitCode, 1);
        // Both directions are checked: the target ran just when the row says so, and a box was
        // reported just when it did not run.
        EXPECT_EQ (sandbox.targetArguments (row.starts).has_value(), row.starts);
        EXPECT_EQ (outcome.reported, ! row.starts) << outcome.message;
        if (! row.starts)
        {
            EXPECT_EQ (outcome.message, failedStart + "\r\n" + reinstall);
        }
    }
}

TEST (Launcher, InstallerNeverRunsWhatAnotherUsersLinkPointsAtWhileItFlips)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to play the other user";

    // The other user may write the folder: plain, or sticky as /tmp is.
    for (const auto folderPermissions : { fs::perms (0777), fs::perms (01777) })
    {
        // The mode prints in decimal: 511 for 0777 and 1023 for 01777.
        SCOPED_TRACE ((int) folderPermissions);
        Sandbox sandbox;
        const auto installer = sandbox.add (installerBuild, "Setup");
        const auto good = sandbox.add (targetProgram, "Good");
        const auto evilRan = sandbox.folder / "evil-ran";
        const auto evil = sandbox.addText ("Evil", "#!/bin/sh\ntouch '" + evilRan.string() + "'\n", fs::perms (0755));
        // The script belongs to the other user, while Good, copied by this process, belongs to
        // root.
        ASSERT_EQ (chown (evil.c_str(), otherUser, otherUser), 0);
        // The folder is opened to the other user only after both programs are in it.
        fs::permissions (sandbox.folder, folderPermissions);

        // The other user points the payload's name at the user's own program and at his, by turns.
        const auto payload = (sandbox.folder / "Setup.data").string();
        // Each pair is a link target and the temporary name the link is made under before it is
        // renamed over Setup.data.
        const std::string links[2][2] = { { good.string(), payload + ".a" }, { evil.string(), payload + ".b" } };
        const auto flipper = fork();
        ASSERT_GE (flipper, 0);
        if (flipper == 0)
        {
            // The group is dropped before the user, since after setuid the process could no longer
            // change its group.
            if (setgid (otherUser) != 0 || setuid (otherUser) != 0)
                _exit (2);
            // symlink then rename swaps the payload name in one step; after each rename the
            // temporary name is free again, so the next symlink call can succeed. The loop ends
            // only with the SIGKILL below.
            for (;;)
                for (const auto& [target, temporary] : links)
                    if (symlink (target.c_str(), temporary.c_str()) == 0)
                        rename (temporary.c_str(), payload.c_str());
        }

        int started = 0;
        // Up to 100 runs, stopping early once the other user's script has run.
        for (int run = 0; run < 100 && ! fs::exists (evilRan); ++run)
        {
            const auto outcome = runLauncher (sandbox, { installer.string() });
            EXPECT_EQ (outcome.exitCode, 1);
            // A run that reported nothing started whatever Setup.data pointed at; as it is always
            // a link, every run must report.
            started += outcome.reported ? 0 : 1;
        }
        kill (flipper, SIGKILL);
        waitpid (flipper, nullptr, 0);
        EXPECT_FALSE (fs::exists (evilRan)) << "the other user's program ran as this user";
        EXPECT_EQ (started, 0) << "a payload behind a link was started";
    }
}

TEST (Launcher, RefusesATargetThatIsTheLauncherItself)
{
    const struct
    {
        const char* what;
        std::function<void (const fs::path& launcher, const fs::path& target)> make;
    } table[] = {
        { "a link to it", [] (const fs::path& launcher, const fs::path& target) { fs::create_symlink (launcher, target); } },
        { "a second name of its file", [] (const fs::path& launcher, const fs::path& target) { fs::create_hard_link (launcher, target); } },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        Sandbox sandbox;
        const auto launcher = sandbox.add (launcherBuild, "Fathomrig");
        row.make (launcher, sandbox.folder / "Fathomrig.dll");
        const auto outcome = runLauncher (sandbox, { launcher.string() });
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_EQ (outcome.message, "Unable to run software: " + failedStart + reinstall);
    }
}

namespace
{
/** Kills every process that runs a program from the folder, until none is left. */
void killProgramsIn (const fs::path& folder)
{
    // Passes repeat until one kills nothing, so processes that start while a pass scans are caught
    // by the next one; every pass, the last included, ends with a 100 ms pause.
    for (bool found = true; found;)
    {
        found = false;
        for (const auto& entry : fs::directory_iterator ("/proc"))
        {
            std::error_code error;
            // Entries that are not processes, or whose exe link cannot be read, set error and are
            // skipped; a name such as self gives pid 0 from atoi and is skipped too.
            const auto program = fs::read_symlink (entry.path() / "exe", error);
            const auto pid = std::atoi (entry.path().filename().c_str());
            // The trailing slash keeps a folder whose name merely extends this one's from
            // matching: /tmp/launcherAB/x does not start with /tmp/launcherA/.
            if (! error && pid > 0 && program.string().rfind (folder.string() + "/", 0) == 0 && kill (pid, SIGKILL) == 0)
                found = true;
        }
        std::this_thread::sleep_for (100ms);
    }
}
} // namespace

TEST (Launcher, RefusesATargetThatIsAnotherLauncherHoweverItIsReached)
{
    // Two launchers whose targets lead to each other would start each other without end.
    const struct
    {
        const char* what;
        std::function<void (const Sandbox&)> make;
    } table[] = {
        { "two launchers whose targets are links to each other",
          [] (const Sandbox& s) {
              s.add (launcherBuild, "Other");
              fs::create_symlink (s.folder / "Other", s.folder / "Fathomrig.dll");
              fs::create_symlink (s.folder / "Fathomrig", s.folder / "Other.dll");
          } },
        { "a link to a link to the installer",
          [] (const Sandbox& s) {
              s.add (installerBuild, "sub/Setup");
              fs::create_symlink (s.folder / "sub/Setup", s.folder / "sub/link");
              fs::create_symlink (s.folder / "sub/link", s.folder / "Fathomrig.dll");
          } },
        { "a copy of a launcher", [] (const Sandbox& s) { s.add (shippedLauncher, "Fathomrig.dll"); } },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        Sandbox sandbox;
        const auto launcher = sandbox.add (launcherBuild, "Fathomrig");
        row.make (sandbox);
        const auto outcome = runLauncher (sandbox, { launcher.string() });
        // Called before the checks and before the sandbox is removed, since launchers whose
        // targets lead to each other may still run after runLauncher returns.
        killProgramsIn (sandbox.folder);
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_EQ (outcome.message, "Unable to run software: " + failedStart + reinstall);
    }
}

TEST (Launcher, TheShippedLaunchersHaveNoTestHook)
{
    for (const auto& program : { shippedLauncher, shippedInstaller })
    {
        SCOPED_TRACE (program.filename().string());
        Sandbox sandbox;
        const auto launcher = sandbox.add (program, "Fathomrig");
        const auto outcome = runLauncher (sandbox, { launcher.string() });
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_FALSE (outcome.reported) << "the box's texts went to the test's file";
    }
}

TEST (Launcher, BringsTheTargetsWindowToTheFrontWithOrWithoutAWindowManager)
{
    for (const bool withWindowManager : { false, true })
    {
        SCOPED_TRACE (withWindowManager ? "window manager" : "bare X server");
        // A private X server, with a window manager on the second pass only.
        PrivateDisplay screen (withWindowManager);
        ASSERT_TRUE (screen.isReady (withWindowManager)) << "needs Xvfb and jwm (scripts/install-deps.sh)";
        Sandbox sandbox;
        const auto launcher = sandbox.add (launcherBuild, "Fathomrig");
        sandbox.add (targetProgram, "Fathomrig.dll");

        // These values survive runLauncher's emplace calls, so the launcher gets this display and
        // the target shows its two windows.
        const auto outcome = runLauncher (sandbox, { launcher.string() },
                                          { { "DISPLAY", screen.name }, { "LAUNCHER_TARGET_WINDOW", "1" } });
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_FALSE (outcome.reported) << outcome.message;

        const auto windowsFile = sandbox.record().string() + ".windows";
        ASSERT_TRUE (waitForFile (windowsFile));
        Window own = 0, cover = 0;
        // The target wrote its own window first and the covering one second.
        std::istringstream (readFile (windowsFile)) >> own >> cover;

        // A window manager acts on the launcher's request in its own time, maybe after the launcher
        // has ended: the stacking order and the focus are read until they show it, or 15 s passed.
        std::vector<Window> order;
        std::vector<Window>::const_iterator ownPosition, coverPosition;
        Window focus = 0;
        auto look = [&]
        {
            order = screen.stackingOrder();
            // Windows are compared as top-level windows, and a later place in order counts as
            // higher, as the failure text below states.
            ownPosition = std::find (order.cbegin(), order.cend(), screen.topLevelOf (own));
            coverPosition = std::find (order.cbegin(), order.cend(), screen.topLevelOf (cover));
            int revert = 0;
            XGetInputFocus (screen.display, &focus, &revert);
            return ownPosition != order.cend() && coverPosition != order.cend() && ownPosition > coverPosition && focus == own;
        };
        for (int i = 0; i < 300 && ! look(); ++i)
            std::this_thread::sleep_for (50ms);

        ASSERT_NE (ownPosition, order.cend());
        ASSERT_NE (coverPosition, order.cend());
        EXPECT_GT (ownPosition, coverPosition) << "the target's window is still below the window that covered it";
        EXPECT_EQ (focus, own);

        // Otherwise the target would stay for a minute with its windows open.
        stopProgram (sandbox.targetInfo().pid);
    }
}

TEST (Launcher, EndsWhenTheTargetShowsNoWindow)
{
    PrivateDisplay screen (false);
    ASSERT_TRUE (screen.isReady (false));
    Sandbox sandbox;
    const auto launcher = sandbox.add (launcherBuild, "Fathomrig");
    // Without LAUNCHER_TARGET_WINDOW the target records its start and ends without showing a
    // window.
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
    // Up to 600 tries 100 ms apart; a launcher that ended without a box found another one running
    // and is started again, while one still running is kept and looked at again.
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
    // While the first launcher holds the place, the second ends at once with 0, starting no target
    // and writing no message file.
    EXPECT_EQ (waitForExit (secondPid), 0);
    EXPECT_FALSE (second.targetArguments (false).has_value());
    EXPECT_FALSE (fs::exists (second.messageFile()));

    // Closing the box the way a window manager asks a window to close; asked again while the
    // launcher runs, since on a loaded machine the box may not yet listen for the request.
    XEvent event {};
    // WM_PROTOCOLS carrying WM_DELETE_WINDOW in data.l[0] is the ICCCM close request, the one a
    // window manager sends.
    event.xclient.type = ClientMessage;
    event.xclient.window = box;
    event.xclient.message_type = XInternAtom (screen.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (screen.display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // The request goes out at once and then every 2 s until the launcher ends, which must be with
    // 1 once its box is closed.
    EXPECT_EQ (waitForExit (pid, [&] {
                   XSendEvent (screen.display, box, False, NoEventMask, &event);
                   XFlush (screen.display);
               }),
               1);
}

TEST (Launcher, AnotherUserCannotKeepThisUsersLauncherFromStarting)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to play the other user";

    // The other user holds a lock on the file that every user's launcher once shared.
    const fs::path shared = "/var/tmp/juceAppLock_Korvane Launcher";
    // The lock file is removed afterwards only if this test created it, so a file left by real
    // launchers stays.
    const auto createdHere = ! fs::exists (shared);
    int ready[2];
    // The child writes one byte once it holds the lock; because the parent closes its own write
    // end, read returns 0 instead of blocking if the child exits first.
    ASSERT_EQ (pipe (ready), 0);
    const auto holder = fork();
    ASSERT_GE (holder, 0);
    if (holder == 0)
    {
        close (ready[0]);
        if (setgid (otherUser) != 0 || setuid (otherUser) != 0)
            _exit (2);
        // A read lock needs only read access, so a file that already exists, which the other user
        // may be unable to write, is opened read-only.
        const auto fd = open (shared.c_str(), createdHere ? O_RDWR | O_CREAT : O_RDONLY, 0666);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || fcntl (fd, F_SETLK, &lock) != 0)
            _exit (3);
        [[maybe_unused]] const auto written = write (ready[1], "x", 1);
        // Holds the lock until the SIGKILL below.
        pause();
        _exit (0);
    }
    close (ready[1]);
    char byte = 0;
    const auto locked = read (ready[0], &byte, 1) == 1;
    close (ready[0]);

    Sandbox sandbox;
    const auto launcher = sandbox.add (launcherBuild, "Fathomrig");
    const auto target = sandbox.add (targetProgram, "Fathomrig.dll");
    // The launcher runs only if the lock was taken; the holder is killed and the file cleaned up
    // before any ASSERT can leave the test.
    const auto outcome = locked ? runLauncher (sandbox, { launcher.string(), "one" }) : Outcome {};
    kill (holder, SIGKILL);
    waitpid (holder, nullptr, 0);
    if (createdHere)
        fs::remove (shared);

    ASSERT_TRUE (locked) << "the other user could not take the lock";
    EXPECT_EQ (outcome.exitCode, 1) << "0: it took the other user's lock for a launcher of its own";
    EXPECT_FALSE (outcome.reported) << outcome.message;
    // The launcher must still start its target, with its argument, while the other user holds the
    // lock.
    EXPECT_EQ (sandbox.targetArguments(), (std::vector<std::string> { target.string(), "one" }));
}
