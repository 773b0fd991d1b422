// The built standalone program as a user starts it: on an X display, with signals from outside.
#include "ProgramRun.h"
#include "tests/support/PrivateDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace standalone_test;

namespace
{
const std::string noJackServer = "fr-standalone-absent-" + std::to_string (getpid());

/** The test's own connection to the display, watching the top-level windows. */
class DisplayWatcher
{
public:
    DisplayWatcher()
    {
        if (display == nullptr)
            return;
        root = DefaultRootWindow (display);
        pidAtom = XInternAtom (display, "_NET_WM_PID", False);
        activeWindowAtom = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
        // Requests to activate a window are sent to the root window for the window manager;
        // watching the root shows them without taking the window manager's place.
        XSelectInput (display, root, SubstructureNotifyMask);
        XSync (display, False);
    }
    ~DisplayWatcher()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    /** The mapped top-level window of a process, waiting for it up to the given time; 0 if none. */
    Window waitForWindowOf (ChildProcess& process, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs && process.isRunning(); waited += 50)
        {
            if (const auto window = findWindowOf (process.getPid()))
                return window;
            juce::Thread::sleep (50);
        }
        return 0;
    }

    /** Drops the events so far, after a moment for the ones still on their way. */
    void forgetEvents()
    {
        juce::Thread::sleep (500);
        XSync (display, True);
    }

    /** Whether a request to activate a window of the process arrives within the given time. */
    bool waitForActivationOf (pid_t pid, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                if (event.type == ClientMessage && event.xclient.message_type == activeWindowAtom
                    && pidOf (event.xclient.window) == pid)
                    return true;
            }
            juce::Thread::sleep (20);
        }
        return false;
    }

private:
    pid_t pidOf (Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining,
                                &data) == Success && data != nullptr)
        {
            if (items == 1)
                pid = (pid_t) *reinterpret_cast<unsigned long*> (data);
            XFree (data);
        }
        return pid;
    }

    /** A mapped top-level window of the process, other than JUCE's 1 x 1 helper window. */
    Window findWindowOf (pid_t pid)
    {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree (display, root, &rootReturn, &parent, &children, &count) == 0)
            return 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};
            if (pidOf (children[i]) == pid && XGetWindowAttributes (display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable && attributes.width > 1 && attributes.height > 1)
                found = children[i];
        }
        if (children != nullptr)
            XFree (children);
        return found;
    }

    Display* display = XOpenDisplay (nullptr);
    Window root = 0;
    Atom pidAtom = 0, activeWindowAtom = 0;
};

struct StandaloneProgram : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr || ! watcher.isOpen())
            GTEST_SKIP() << "needs a display";
    }

    DisplayWatcher watcher;
    ScratchFolders folders;
};
} // namespace

TEST_F (StandaloneProgram, ASecondStartBringsTheFirstWindowToTheFrontAndEnds)
{
    auto first = startProgram (folders, noJackServer, "first.log");
    ASSERT_TRUE (first->started());
    ASSERT_NE (watcher.waitForWindowOf (*first, 60000), 0u) << folders.root.getChildFile ("first.log").loadFileAsString();

    // The first window asked to be activated when it appeared.
    watcher.forgetEvents();
    auto second = startProgram (folders, noJackServer, "second.log");
    EXPECT_EQ (second->waitForExit (30000), 0);
    EXPECT_TRUE (watcher.waitForActivationOf (first->getPid(), 10000));
    EXPECT_TRUE (first->isRunning());

    first->signal (SIGTERM);
    EXPECT_EQ (first->waitForExit (30000), 0);
}

TEST_F (StandaloneProgram, WithoutAnAudioDeviceItOpensItsWindowAndEachQuitSignalEndsItWithItsStateSaved)
{
    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (signalNumber);
        folders.settingsFile().deleteFile();
        auto program = startProgram (folders, noJackServer);
        ASSERT_NE (watcher.waitForWindowOf (*program, 60000), 0u)
            << folders.root.getChildFile ("program.log").loadFileAsString();

        program->signal (signalNumber);
        EXPECT_EQ (program->waitForExit (30000), 0);

        const auto settings = folders.openSettings();
        EXPECT_TRUE (cmn::StndlPluginHolder::decodeState (settings->getValue ("filterState")).has_value());
        for (const auto* key : { "posX", "posY", "shouldMuteInput", "audioSetup" })
            EXPECT_TRUE (settings->containsKey (key)) << key;
    }
}

TEST_F (StandaloneProgram, ASecondStartWithAnotherOrNoRuntimeFolderHandsOverToTheFirst)
{
    auto first = startProgram (folders, noJackServer, "first.log");
    ASSERT_NE (watcher.waitForWindowOf (*first, 60000), 0u) << folders.root.getChildFile ("first.log").loadFileAsString();

    const auto otherRuntime = folders.root.getChildFile ("other-runtime");
    otherRuntime.createDirectory();
    chmod (otherRuntime.getFullPathName().toRawUTF8(), 0700);
    const std::pair<const char*, std::string> table[] = {
        { "no runtime folder", "" },
        { "another runtime folder", otherRuntime.getFullPathName().toStdString() },
    };
    for (const auto& [what, runtime] : table)
    {
        SCOPED_TRACE (what);
        watcher.forgetEvents();
        auto second = startProgram (folders, noJackServer, "second.log", { { "XDG_RUNTIME_DIR", runtime } });
        EXPECT_EQ (second->waitForExit (30000), 0) << "a second instance runs on the same settings";
        EXPECT_TRUE (watcher.waitForActivationOf (first->getPid(), 10000));
    }
    EXPECT_TRUE (first->isRunning());
    first->signal (SIGTERM);
    EXPECT_EQ (first->waitForExit (30000), 0);
}

TEST (StandaloneProgramWithoutDisplay, SaysThatItNeedsOneAndFails)
{
    const std::pair<const char*, const char*> table[] = { { "none set", "" }, { "none there", ":9999" } };
    for (const auto& [what, display] : table)
    {
        SCOPED_TRACE (what);
        ScratchFolders folders;
        auto program = startProgram (folders, noJackServer, "program.log", { { "DISPLAY", display }, { "WAYLAND_DISPLAY", "" } });
        EXPECT_EQ (program->waitForExit (60000), 1) << "killed by a signal, or still running";
        EXPECT_TRUE (folders.root.getChildFile ("program.log").loadFileAsString().contains ("display"));
    }
}

namespace
{
/** The client window of a process among the window manager's clients, or 0. */
Window findClientOf (Display* display, pid_t pid)
{
    const auto readWindows = [display] (Window window, const char* name, Atom type) {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> items;
        if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1024, False, type, &actualType,
                                &format, &count, &remaining, &data) == Success && data != nullptr && format == 32)
            items.assign (reinterpret_cast<unsigned long*> (data), reinterpret_cast<unsigned long*> (data) + count);
        if (data != nullptr)
            XFree (data);
        return items;
    };
    for (const auto window : readWindows (DefaultRootWindow (display), "_NET_CLIENT_LIST", XA_WINDOW))
        if (const auto pids = readWindows (window, "_NET_WM_PID", XA_CARDINAL); pids.size() == 1 && (pid_t) pids[0] == pid)
            return window;
    return 0;
}

juce::Point<int> positionOnScreen (Display* display, Window window)
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y };
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs && ! condition(); waited += 50)
        juce::Thread::sleep (50);
    return condition();
}
} // namespace

TEST (StandaloneProgramUnderAWindowManager, StaysWhereItWasAndCannotBeMadeSmallerThanItsEditor)
{
    test_support::PrivateDisplay screen (true);
    if (! screen.isReady (true))
        GTEST_SKIP() << "needs Xvfb and jwm (scripts/install-deps.sh)";
    ScratchFolders folders;
    {
        auto settings = folders.openSettings();
        settings->setValue ("posX", 100);
        settings->setValue ("posY", 80);
        ASSERT_TRUE (settings->save());
    }

    // The window comes back where it was, start after start.
    for (int start = 0; start < 3; ++start)
    {
        SCOPED_TRACE (start);
        auto program = startProgram (folders, noJackServer, "program.log", { { "DISPLAY", screen.name } });
        Window window = 0;
        ASSERT_TRUE (waitUntil ([&] { return (window = findClientOf (screen.display, program->getPid())) != 0 || ! program->isRunning(); }, 60000)
                     && window != 0) << folders.root.getChildFile ("program.log").loadFileAsString();
        EXPECT_TRUE (waitUntil ([&] { return positionOnScreen (screen.display, window) == juce::Point<int> (100, 80); }, 20000))
            << positionOnScreen (screen.display, window).toString();

        // The window manager is offered the editor's smallest size for the window's content.
        XSizeHints hints {};
        long supplied = 0;
        EXPECT_TRUE (waitUntil ([&] {
            return XGetWMNormalHints (screen.display, window, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0
                && hints.min_width == 973 && hints.min_height == 600;
        }, 20000)) << hints.min_width << " x " << hints.min_height;

        program->signal (SIGTERM);
        EXPECT_EQ (program->waitForExit (30000), 0);
        const auto settings = folders.openSettings();
        EXPECT_EQ (settings->getIntValue ("posX"), 100);
        EXPECT_EQ (settings->getIntValue ("posY"), 80);
    }
}
