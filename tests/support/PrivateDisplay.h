#pragma once

// Child programs for tests, and an X server of a test's own for tests that need stacking, focus or
// a window manager to themselves.
#include <juce_core/juce_core.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test_support
{
/** Variables to set for a child, or to remove (nullopt); the rest of the environment is kept. */
using Environment = std::map<std::string, std::optional<std::string>>;

/** Starts a program with an argument list, optionally in another folder and with one of our
    descriptors as its descriptor 3. Returns its process id, or 0. */
inline pid_t startProgram (const std::vector<std::string>& arguments, const Environment& changes = {},
                           const std::filesystem::path& folder = {}, int descriptor3 = -1)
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

/** An X server of the test's own on a free display number, optionally with a window manager,
    so that stacking and focus belong to this test alone. */
class PrivateDisplay
{
public:
    /** withTaskBar adds a task bar 30 pixels high along the bottom of the screen to the window
        manager, which leaves it out of the work area it gives. A window scale above 1 is announced
        as a desktop's settings daemon does (XSETTINGS), which is how programs tell a dense screen. */
    explicit PrivateDisplay (bool withWindowManager, bool withTaskBar = false, const std::string& screenSize = "1280x800",
                             int windowScale = 1)
    {
        // Numbers well above the usual ones: a program started with no DISPLAY falls back to :0,
        // so a test's server there would answer it. A number another server took makes Xvfb end
        // before it names the number; the next one is tried.
        for (int number = 200; number < 400 && name.empty(); ++number)
        {
            if (std::filesystem::exists ("/tmp/.X11-unix/X" + std::to_string (number))
                || std::filesystem::exists ("/tmp/.X" + std::to_string (number) + "-lock"))
                continue;
            int fds[2];
            if (pipe (fds) != 0)
                return;
            // Never reset: a reset drops the clients that connect meanwhile.
            const auto pid = startProgram ({ "/usr/bin/Xvfb", ":" + std::to_string (number), "-displayfd", "3", "-screen",
                                             "0", screenSize + "x24", "-nolisten", "tcp", "-noreset" },
                                           {}, {}, fds[1]);
            close (fds[1]);
            std::string written;
            char c = 0;
            while (pid > 0 && read (fds[0], &c, 1) == 1 && c != '\n')
                written += c;
            close (fds[0]);
            if (written.empty())
            {
                if (pid > 0)
                    waitpid (pid, nullptr, 0);
                continue;
            }
            serverPid = pid;
            name = ":" + written;
        }
        if (name.empty())
            return;
        display = XOpenDisplay (name.c_str());
        if (display == nullptr)
            return;
        // JUCE answers a request to close only when these names existed as it started, as they
        // do once any window manager has run.
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        if (windowScale > 1)
            announceWindowScale (windowScale);
        XSync (display, False);
        if (! withWindowManager)
            return;

        // A bare configuration: no tray, menus or start-up programs of the system's.
        std::ofstream (configuration.getFile().getFullPathName().toStdString())
            << "<JWM><FocusModel>click</FocusModel>"
            << (withTaskBar ? "<Tray x=\"0\" y=\"-1\" height=\"30\" autohide=\"off\"><TaskList/></Tray>" : "")
            << "</JWM>\n";
        wmPid = startProgram ({ "/usr/bin/jwm", "-f", configuration.getFile().getFullPathName().toStdString() },
                              { { "DISPLAY", name } });
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 200 && ! hasProperty (DefaultRootWindow (display), check); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    ~PrivateDisplay()
    {
        if (display != nullptr)
            XCloseDisplay (display);
        for (const auto pid : { wmPid, serverPid })
            if (pid > 0 && kill (pid, SIGTERM) == 0)
                waitpid (pid, nullptr, 0);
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

    /** A property of 32-bit numbers (which Xlib hands over as longs); empty when absent. */
    std::vector<long> readCardinals (Window window, const char* property) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::vector<long> numbers;
        if (XGetWindowProperty (display, window, XInternAtom (display, property, False), 0, 1024, False, XA_CARDINAL,
                                &type, &format, &count, &remaining, &data) == Success
            && data != nullptr && format == 32)
            numbers.assign (reinterpret_cast<const long*> (data), reinterpret_cast<const long*> (data) + count);
        if (data != nullptr)
            XFree (data);
        return numbers;
    }

    std::string name;
    Display* display = nullptr;

private:
    /** Owns the settings selection with one setting, the window scale, for as long as the
        connection stays open. */
    void announceWindowScale (int scale)
    {
        const std::string setting = "Gdk/WindowScalingFactor";
        std::vector<unsigned char> data;
        auto add32 = [&data] (unsigned int v) {
            for (int i = 0; i < 4; ++i)
                data.push_back ((unsigned char) (v >> (8 * i)));
        };
        // Header: byte order (least significant first), padding, serial, number of settings.
        data.insert (data.end(), { 0, 0, 0, 0 });
        add32 (0);
        add32 (1);
        // An integer setting: type, padding, name length, name padded to 4 bytes, serial, value.
        data.insert (data.end(), { 0, 0, (unsigned char) setting.size(), (unsigned char) (setting.size() >> 8) });
        data.insert (data.end(), setting.begin(), setting.end());
        data.resize ((data.size() + 3) & ~(size_t) 3, 0);
        add32 (0);
        add32 ((unsigned int) scale);

        const auto owner = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        const auto settings = XInternAtom (display, "_XSETTINGS_SETTINGS", False);
        XChangeProperty (display, owner, settings, settings, 8, PropModeReplace, data.data(), (int) data.size());
        XSetSelectionOwner (display, XInternAtom (display, "_XSETTINGS_S0", False), owner, CurrentTime);
    }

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
} // namespace test_support
