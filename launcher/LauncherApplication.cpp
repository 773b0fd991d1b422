#include "LauncherApplication.h"

#include "cmn/platform/InstanceLock.h"
#include "cmn/platform/ProgramArguments.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <iostream>
#include <fcntl.h>
#include <linux/close_range.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
#if FATHOMRIG_INSTALLER_BUILD
constexpr bool isInstaller = true;
constexpr const char* applicationName = "Korvane Windows Installer";
constexpr const char* targetExtension = "data";
#else
constexpr bool isInstaller = false;
constexpr const char* applicationName = "Korvane Launcher";
constexpr const char* targetExtension = "dll";
#endif

#if FATHOMRIG_LAUNCHER_TEST_HOOKS
/** In the tests' builds only: when set, the warning box's title and text are written to this
    file instead of being shown. */
constexpr const char* messageFileVariable = "KORVANE_LAUNCHER_MESSAGE_FILE";
#endif

/** The section every launcher carries, whose name tells a launcher among the targets. */
constexpr const char* launcherSectionName = ".korvane_launcher";
[[gnu::section (".korvane_launcher"), gnu::used]] const char launcherSection[] = "Korvane launcher";

/** Whether the ELF file has a section of this name (its section headers and their names are
    read; anything that is not a well-formed 64-bit ELF file has none). */
bool hasSection (int fd, const char* name)
{
    Elf64_Ehdr header;
    if (pread (fd, &header, sizeof (header), 0) != (ssize_t) sizeof (header)
        || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shentsize != sizeof (Elf64_Shdr) || header.e_shnum == 0 || header.e_shnum > 4096
        || header.e_shstrndx >= header.e_shnum)
        return false;

    std::vector<Elf64_Shdr> sections (header.e_shnum);
    const auto tableSize = (ssize_t) (sections.size() * sizeof (Elf64_Shdr));
    if (pread (fd, sections.data(), (size_t) tableSize, (off_t) header.e_shoff) != tableSize)
        return false;
    const auto& namesSection = sections[header.e_shstrndx];
    if (namesSection.sh_size == 0 || namesSection.sh_size > (1u << 20))
        return false;
    std::vector<char> names (namesSection.sh_size + 1, 0);
    if (pread (fd, names.data(), namesSection.sh_size, (off_t) namesSection.sh_offset) != (ssize_t) namesSection.sh_size)
        return false;
    for (const auto& section : sections)
        if (section.sh_name < namesSection.sh_size && std::strcmp (names.data() + section.sh_name, name) == 0)
            return true;
    return false;
}

constexpr auto windowSearchTime = std::chrono::milliseconds (5000);
constexpr auto windowSearchInterval = std::chrono::milliseconds (250);

juce::String missingTargetText (const juce::String& name)
{
    if (isInstaller)
        return "An installation data (" + name + ") could not be found!" + juce::newLine + juce::newLine
             + "For the installer to run properly, be sure that you" + juce::newLine
             + "first extract all files from the install zip-archive.";
    return "a file " + name + " not found.";
}

juce::String failedStartText()
{
    juce::String text ("A problem was detected with the application.");
    if (isInstaller)
        text << juce::newLine << "Please reinstall the software to correct the problem.";
    return text;
}

/** This program's own file. JUCE's executable location follows argv[0], which names the current
    folder when the program was found through PATH; the kernel's link names the real file. */
juce::File getOwnFile()
{
    char path[PATH_MAX];
    const auto length = readlink ("/proc/self/exe", path, sizeof (path));
    if (length <= 0 || length >= (ssize_t) sizeof (path))
        return {};
    return juce::File (juce::String::fromUTF8 (path, (int) length));
}

/** The target, opened without being started yet, so that what is checked is what runs. */
class OpenTarget
{
public:
    /** The installer opens the payload itself, never a link to it: a link could name a file
        other than the one looked at by the time the program starts. */
    explicit OpenTarget (const juce::File& target)
    {
        const auto folderPath = target.getParentDirectory().getFullPathName();
        folder = open (folderPath.toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0)
            file = openat (folder, target.getFileName().toRawUTF8(),
                           O_PATH | O_CLOEXEC | (isInstaller ? O_NOFOLLOW : 0));
    }

    ~OpenTarget()
    {
        for (const auto fd : { file, folder })
            if (fd >= 0)
                close (fd);
    }

    bool isOpen() const { return file >= 0; }

    /** Only a regular file can be started: opening a named pipe to look at it would wait for a
        writer, and a device is no program. */
    bool isRegularFile() const
    {
        struct stat info;
        return fstat (file, &info) == 0 && S_ISREG (info.st_mode);
    }

    /** A target that is a launcher, this one or another (through links, say, or a copy), could
        start a launcher again and again. Every launcher carries a section of its own by which it
        is known; another launcher that this user cannot read cannot be looked at. */
    bool isLauncher() const
    {
        struct stat own, info;
        if (stat ("/proc/self/exe", &own) == 0 && fstat (file, &info) == 0 && own.st_dev == info.st_dev
            && own.st_ino == info.st_ino)
            return true;
        const auto readable = openForReading();
        if (readable < 0)
            return false;
        const auto found = hasSection (readable, launcherSectionName);
        close (readable);
        return found;
    }

    /** The installer runs its payload only when nobody but this user or root can have written
        it or put it there: a payload that others could replace must not be started on the user's
        behalf. A folder that others may write is safe only with the sticky bit set and a payload
        of the user's own, which then nobody else can rename or remove. */
    bool isTrustedPayload() const
    {
        const auto user = geteuid();
        const auto ownedByUserOrRoot = [user] (const struct stat& s) { return s.st_uid == user || s.st_uid == 0; };
        struct stat info, parent;
        if (fstat (file, &info) != 0 || fstat (folder, &parent) != 0)
            return false;
        if (! S_ISREG (info.st_mode) || ! ownedByUserOrRoot (info) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return false;
        if (! S_ISDIR (parent.st_mode) || ! ownedByUserOrRoot (parent))
            return false;
        return (parent.st_mode & (S_IWGRP | S_IWOTH)) == 0 || ((parent.st_mode & S_ISVTX) != 0 && info.st_uid == user);
    }

    /** A script runs through its interpreter, which opens it again by the descriptor's name
        (/dev/fd/N): that descriptor has to stay open across the start. */
    bool isScript() const
    {
        const auto readable = openForReading();
        if (readable < 0)
            return false;
        char head[2] = {};
        const auto script = pread (readable, head, sizeof (head), 0) == 2 && head[0] == '#' && head[1] == '!';
        close (readable);
        return script;
    }

    /** Starts the opened file with this program's arguments behind the path, in a session of its
        own and without any descriptor beyond the standard three (but a script's own). Returns its
        process id, or 0. */
    pid_t start (const std::string& path) const
    {
        const auto keepFileOpen = isScript();
        // The arguments go on as they came, byte for byte; JUCE only saw repaired copies.
        std::vector<char*> argv { const_cast<char*> (path.c_str()) };
        if (const auto* own = cmn::platform::originalArguments(); *own != nullptr)
            for (auto* argument = own + 1; *argument != nullptr; ++argument)
                argv.push_back (*argument);
        argv.push_back (nullptr);

        // The child reports a failed start through the pipe, which closes by itself on success.
        int report[2];
        if (pipe2 (report, O_CLOEXEC) != 0)
            return 0;
        const auto pid = fork();
        if (pid == 0)
        {
            setsid();
            // Every other descriptor closes as the program starts, the pipe included.
            if (close_range (3, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
                for (int fd = 3, last = (int) sysconf (_SC_OPEN_MAX); fd < last; ++fd)
                    fcntl (fd, F_SETFD, FD_CLOEXEC);
            if (keepFileOpen)
                fcntl (file, F_SETFD, 0);
            syscall (SYS_execveat, file, "", argv.data(), cmn::platform::originalEnvironment(), AT_EMPTY_PATH);
            const int error = errno;
            [[maybe_unused]] const auto written = write (report[1], &error, sizeof (error));
            _exit (127);
        }
        close (report[1]);
        int error = 0;
        ssize_t count = -1;
        while ((count = read (report[0], &error, sizeof (error))) < 0 && errno == EINTR)
        {
        }
        close (report[0]);
        if (pid < 0)
            return 0;
        if (count != 0)
        {
            waitpid (pid, nullptr, 0);
            return 0;
        }
        return pid;
    }

private:
    /** The opened file once more, for reading; -1 when this user may not read it. */
    int openForReading() const
    {
        return open (("/proc/self/fd/" + std::to_string (file)).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }

    int folder = -1, file = -1;

    JUCE_DECLARE_NON_COPYABLE (OpenTarget)
};

/** A connection of our own to the X server, to find the started program's window and raise it.
    With a window manager that follows the desktop conventions, its client list is searched and it
    is asked to activate the window; without one, the root's children are searched and the window
    is raised and focused directly. */
class WindowFinder
{
public:
    WindowFinder() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        // Windows may close while we look at them; such errors only mean "not this one".
        previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        wmPid = XInternAtom (display, "_NET_WM_PID", False);
        clientList = XInternAtom (display, "_NET_CLIENT_LIST", False);
        wmCheck = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
        activeWindow = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
    }

    ~WindowFinder()
    {
        if (display == nullptr)
            return;
        XSetErrorHandler (previousHandler);
        XCloseDisplay (display);
    }

    bool isConnected() const { return display != nullptr; }

    /** The first viewable top-level window whose owner says it belongs to the process. */
    Window findProcessWindow (pid_t pid) const
    {
        const auto root = DefaultRootWindow (display);
        std::vector<unsigned long> candidates;
        if (hasWindowManager())
        {
            candidates = readProperty (root, clientList, XA_WINDOW);
        }
        else
        {
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, root, &rootReturn, &parent, &children, &count) != 0 && children != nullptr)
            {
                candidates.assign (children, children + count);
                XFree (children);
            }
        }

        for (const auto window : candidates)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
                continue;
            const auto pids = readProperty (window, wmPid, XA_CARDINAL);
            if (pids.size() == 1 && (pid_t) pids[0] == pid)
                return window;
        }
        return 0;
    }

    void bringToFront (Window window) const
    {
        if (hasWindowManager())
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = activeWindow;
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2; // asked for by the user, as a task bar would
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent (display, DefaultRootWindow (display), False,
                        SubstructureRedirectMask | SubstructureNotifyMask, &event);
        }
        else
        {
            XRaiseWindow (display, window);
            XSetInputFocus (display, window, RevertToParent, CurrentTime);
        }
        XSync (display, False);
    }

private:
    /** A window manager is running when the root's check window names itself as well. */
    bool hasWindowManager() const
    {
        const auto onRoot = readProperty (DefaultRootWindow (display), wmCheck, XA_WINDOW);
        if (onRoot.size() != 1)
            return false;
        const auto onCheckWindow = readProperty (onRoot[0], wmCheck, XA_WINDOW);
        return onCheckWindow.size() == 1 && onCheckWindow[0] == onRoot[0];
    }

    /** A property of 32-bit items (which Xlib hands over as longs); empty when absent. */
    std::vector<unsigned long> readProperty (Window window, Atom property, Atom type) const
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> items;
        if (XGetWindowProperty (display, window, property, 0, 65536, False, type, &actualType, &format, &count,
                                &remaining, &data) == Success
            && data != nullptr && actualType == type && format == 32)
        {
            const auto* values = reinterpret_cast<const unsigned long*> (data);
            items.assign (values, values + count);
        }
        if (data != nullptr)
            XFree (data);
        return items;
    }

    Display* display;
    XErrorHandler previousHandler = nullptr;
    Atom wmPid = 0, clientList = 0, wmCheck = 0, activeWindow = 0;
};
} // namespace

//==============================================================================
LauncherApplication::~LauncherApplication() = default;

const juce::String LauncherApplication::getApplicationName() { return applicationName; }
const juce::String LauncherApplication::getApplicationVersion() { return "1.0.0"; }
// JUCE's own check on Linux is one lock file in /var/tmp for every user of the machine: initialise
// takes a lock of this user's own instead.
bool LauncherApplication::moreThanOneInstanceAllowed() { return true; }
void LauncherApplication::shutdown() {}
void LauncherApplication::anotherInstanceStarted (const juce::String&) {}
void LauncherApplication::systemRequestedQuit() { quit(); }

void LauncherApplication::initialise (const juce::String&)
{
    // One launcher of a build at a time per user: the lock stays held until the process ends.
    // Without a runtime folder, or when the lock cannot be taken, it runs unguarded rather than
    // not at all.
    if (const auto folder = cmn::platform::getRuntimeFolder(); folder != juce::File())
    {
        int lockFd = -1;
        if (cmn::platform::lockFile (folder.getChildFile (juce::String (applicationName) + ".lock"), lockFd)
            == cmn::platform::LockState::heldByAnother)
            _exit (0);
    }

    lookAndFeel = std::make_unique<AppLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    const auto target = getOwnFile().withFileExtension (targetExtension);
    juce::String message (isInstaller ? "" : "Unable to run software: ");

    if (! target.existsAsFile())
        message << missingTargetText (target.getFileName());
    else if (runTargetProcess (target))
        message << failedStartText();
    else
        message.clear();

    if (message.isNotEmpty())
    {
        if (! isInstaller)
            message << "Please reinstall the software to correct the problem.";
        showWarning (isInstaller ? juce::String (applicationName) : getMessageTitle(), message);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // The exit code is 1 whatever happened; nothing is left for a message loop to do.
    _exit (1);
}

bool LauncherApplication::runTargetProcess (const juce::File& target)
{
    const OpenTarget opened (target);
    if (! opened.isOpen() || ! opened.isRegularFile() || opened.isLauncher()
        || (isInstaller && ! opened.isTrustedPayload()))
        return true;

    const auto pid = opened.start (target.getFullPathName().toStdString());
    if (pid <= 0)
        return true;

    const auto deadline = std::chrono::steady_clock::now() + windowSearchTime;
    const WindowFinder finder;
    if (! finder.isConnected())
        return false;

    for (;;)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (const auto window = finder.findProcessWindow (pid))
        {
            finder.bringToFront (window);
            return false;
        }
        std::this_thread::sleep_for (windowSearchInterval);
    }
}

juce::String LauncherApplication::getMessageTitle()
{
    auto title = getOwnFile().getFileNameWithoutExtension();
    const char* const replacements[][2] = { { "Win", "" }, { "x64", "" }, { "x32", "" }, { "64", "" },
                                            { "32", "" },  { "_", " " }, { "-", " " },   { "kv ", "" } };
    for (const auto& r : replacements)
        title = title.replace (r[0], r[1], true);
    title = title.trim();
    if (! title.containsIgnoreCase ("korvane"))
        title = "Korvane " + title;
    return title;
}

void LauncherApplication::showWarning (const juce::String& title, const juce::String& message)
{
#if FATHOMRIG_LAUNCHER_TEST_HOOKS
    if (const auto* file = std::getenv (messageFileVariable); file != nullptr && *file != 0)
    {
        juce::File (juce::String::fromUTF8 (file)).replaceWithText (title + "\n" + message, false, false, nullptr);
        return;
    }
#endif
    // Without a screen JUCE cannot lay the box out (it would crash): standard error is then the
    // only place where the user can read what went wrong.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << title << ": " << message << std::endl;
        return;
    }
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message);
}

START_JUCE_APPLICATION (LauncherApplication)
