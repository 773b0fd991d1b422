// The built standalone program as a user starts it: on an X display, with signals from outside.
#include "ProgramRun.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
