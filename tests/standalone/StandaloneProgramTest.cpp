// The built standalone program as a user starts it: on an X display, with signals from outside.
#include "ProgramRun.h"
#include "cmn/editor/ParamRotaryKnob.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/editor/PluginToolbar.h"
#include "cmn/presets/PluginPresetManager.h"
#include "host/FakePointer.h"
#include "online/LoopbackHttpServer.h"
#include "cmn/online/OnlineConfig.h"
#include "tests/support/FolderNames.h"
#include "tests/support/PrivateDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <filesystem>

using namespace standalone_test;

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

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

    /** Whether a request to activate a window of the process arrives within the given time. Each
        request counts once: the one found is taken from the queue, and the events before it too. */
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

    /** The window's size. */
    juce::Rectangle<int> boundsOf (Window window)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        return { 0, 0, attributes.width, attributes.height };
    }

    /** The pixels of part of the window. */
    juce::MemoryBlock grab (Window window, juce::Rectangle<int> area)
    {
        juce::MemoryBlock pixels;
        if (auto* image = XGetImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                     (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            pixels.append (image->data, (size_t) (image->bytes_per_line * image->height));
            XDestroyImage (image);
        }
        return pixels;
    }

    /** Waits until part of the window shows more than one colour and then stays the same for a
        moment: it has been drawn. */
    bool waitForDrawn (Window window, juce::Rectangle<int> area, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 50)
        {
            const auto now = grab (window, area);
            const auto* pixels = static_cast<const juce::uint32*> (now.getData());
            const auto count = now.getSize() / sizeof (juce::uint32);
            if (count > 0 && std::any_of (pixels, pixels + count, [pixels] (auto p) { return p != pixels[0]; }))
            {
                juce::Thread::sleep (200);
                if (grab (window, area) == now)
                    return true;
            }
            juce::Thread::sleep (50);
        }
        return false;
    }

    /** Waits until part of the window shows something else than before and then stays the same for
        a moment; false when it does not change within the time. */
    bool waitForChange (Window window, juce::Rectangle<int> area, const juce::MemoryBlock& before, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 50)
        {
            const auto now = grab (window, area);
            if (now != before)
            {
                juce::Thread::sleep (200);
                if (grab (window, area) == now)
                    return true;
            }
            juce::Thread::sleep (50);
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

void click (Window window, juce::Point<int> at)
{
    fakepointer::dragInWindow (window, at.x, at.y, at.x, at.y);
}

/** Where the drive knob's centre is in an editor of the given size, found in one built here. */
juce::Point<int> driveKnobCentre (juce::Rectangle<int> editorBounds)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    editor->setSize (editorBounds.getWidth(), editorBounds.getHeight());
    juce::Point<int> centre;
    std::function<void (juce::Component&)> search = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (child); knob != nullptr && knob->parameterID == "drive")
            {
                auto& slider = knob->getSlider();
                const auto area = slider.getLookAndFeel().getSliderLayout (slider).sliderBounds;
                centre = editor->getLocalArea (&slider, area).getCentre();
            }
            search (*child);
        }
    };
    search (*editor);
    editor.reset();
    processor.reset();
    return centre;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs && ! condition(); waited += 50)
        juce::Thread::sleep (50);
    return condition();
}

/** Where the main menu's row of the given text is in the standalone program's editor of the given
    size, with the menu shown; found in one built here. */
juce::Rectangle<int> menuRow (juce::Rectangle<int> editorBounds, const juce::String& text)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditorIfNeeded());
    auto* editor = dynamic_cast<cmn::PluginEditor*> (created.get());
    juce::Rectangle<int> found;
    if (editor == nullptr || editor->getSidePanel() == nullptr)
        return found;
    editor->setSize (editorBounds.getWidth(), editorBounds.getHeight());
    editor->getSidePanel()->setAnimate (false);
    editor->getSidePanel()->showPanel (true);
    const auto& items = editor->getMainMenuItems();
    const auto row = (int) std::distance (items.begin(), std::find_if (items.begin(), items.end(), [&] (auto& item) { return item.text == text; }));
    std::function<void (juce::Component&)> search = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* list = dynamic_cast<juce::ListBox*> (child); list != nullptr && row < (int) items.size())
                found = editor->getLocalArea (list, list->getRowPosition (row, true));
            search (*child);
        }
    };
    search (*editor);
    created.reset();
    processor.reset();
    return found;
}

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

    // The first window asks to be activated as it appears. That request is taken first, so that
    // only a later one counts for the second start.
    ASSERT_TRUE (watcher.waitForActivationOf (first->getPid(), 30000));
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

TEST_F (StandaloneProgram, EachQuitSignalEndsItDuringAnUpdateCheck)
{
    // A probe site that keeps sending its head and never ends it: the check stays in the probe.
    juce::WaitableEvent never;
    LoopbackHttpServer server ([&never] (const juce::String&)
                               {
                                   auto reply = LoopbackHttpServer::text ("home");
                                   reply.stallHead = true;
                                   reply.hold = &never;
                                   return reply;
                               });
    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (signalNumber);
        // Each start on settings of its own, as on a first start.
        ScratchFolders scratch;
        const auto file = scratch.config.getChildFile ("Korvane").getChildFile (
            cmn::OnlineConfig::getSettingsOptions().getDefaultFile().getFileName());
        juce::PropertiesFile online (file, cmn::OnlineConfig::getSettingsOptions());
        online.setValue (cmn::OnlineConfig::probeSitesKey, server.url ("/probe"));
        online.setValue (cmn::OnlineConfig::updateRootKey, server.url ("/updates/"));
        online.setValue (cmn::OnlineConfig::makerSiteKey, server.url ("/maker"));
        online.setValue (cmn::OnlineConfig::bannerLinksKey, server.url ("/banner"));
        ASSERT_TRUE (online.save());

        auto program = startProgram (scratch, noJackServer);
        const auto window = watcher.waitForWindowOf (*program, 60000);
        ASSERT_NE (window, 0u) << scratch.root.getChildFile ("program.log").loadFileAsString();
        const auto bounds = watcher.boundsOf (window);
        const auto row = menuRow (bounds, "Check for latest update...");
        ASSERT_FALSE (row.isEmpty());
        // The menu's header, where the toolbar was, tells that the menu is in.
        const auto colourAt = [&] (juce::Point<int> at)
        {
            const auto pixels = watcher.grab (window, { at.x, at.y, 1, 1 });
            const auto* bgrx = static_cast<const juce::uint8*> (pixels.getData());
            return pixels.getSize() >= 4 ? juce::Colour (bgrx[2], bgrx[1], bgrx[0]) : juce::Colour();
        };
        // In its last column: in view only once the menu has slid in all the way. (While it slides,
        // a picture of it moves and clicks go past it; the picture never reaches the end.)
        const juce::Point<int> inHeader (row.getRight() - 1, 55);
        const auto header = cmn::PluginLookAndFeel::getInstance()->headerColour;

        // Once the editor is drawn, the menu slides in, then its row starts the check. A click that
        // comes while the program is still starting up can go unanswered: it is given again until
        // the menu shows.
        ASSERT_TRUE (waitUntil ([&] { return colourAt (inHeader) != juce::Colours::black; }, 60000));
        ASSERT_NE (colourAt (inHeader), header);
        const auto menuButton = cmn::PluginToolbar::layoutFor (bounds.getWidth(), cmn::PluginEditor::barHeight).menu.getCentre();
        auto menuShown = false;
        for (int attempt = 0; attempt < 6 && ! menuShown; ++attempt)
        {
            click (window, menuButton);
            menuShown = waitUntil ([&] { return colourAt (inHeader) == header; }, 10000);
        }
        ASSERT_TRUE (menuShown) << colourAt (inHeader).toString() << " where the menu's header should be";
        const auto probes = server.getRequestedPaths().size();
        click (window, row.getCentre());
        ASSERT_TRUE (waitUntil ([&] { return server.getRequestedPaths().size() > probes; }, 60000))
            << "the menu is " << (colourAt (inHeader) == header ? "still shown" : "gone");

        program->signal (signalNumber);
        EXPECT_EQ (program->waitForExit (30000), 0) << "still running after the signal";
    }
}

TEST_F (StandaloneProgram, ASecondStartWithAnotherOrNoRuntimeFolderHandsOverToTheFirst)
{
    // The first runs with a runtime folder whose path is longer than a socket's path may be.
    const auto longRuntime = folders.root.getChildFile (juce::String::repeatedString ("long-runtime-folder/", 6));
    longRuntime.createDirectory();
    chmod (longRuntime.getFullPathName().toRawUTF8(), 0700);
    ASSERT_GT (longRuntime.getFullPathName().length(), 108);
    auto first = startProgram (folders, noJackServer, "first.log", { { "XDG_RUNTIME_DIR", longRuntime.getFullPathName().toStdString() } });
    ASSERT_NE (watcher.waitForWindowOf (*first, 60000), 0u) << folders.root.getChildFile ("first.log").loadFileAsString();

    const auto otherRuntime = folders.root.getChildFile ("other-runtime");
    otherRuntime.createDirectory();
    chmod (otherRuntime.getFullPathName().toRawUTF8(), 0700);
    const std::pair<const char*, std::string> table[] = {
        { "the same long runtime folder", longRuntime.getFullPathName().toStdString() },
        { "no runtime folder", "" },
        { "another runtime folder", otherRuntime.getFullPathName().toStdString() },
    };
    // Taken first: the request the window makes as it appears (each hand-over takes its own below).
    ASSERT_TRUE (watcher.waitForActivationOf (first->getPid(), 30000));
    for (const auto& [what, runtime] : table)
    {
        SCOPED_TRACE (what);
        auto second = startProgram (folders, noJackServer, "second.log", { { "XDG_RUNTIME_DIR", runtime } });
        EXPECT_EQ (second->waitForExit (30000), 0) << "a second instance runs on the same settings";
        EXPECT_TRUE (watcher.waitForActivationOf (first->getPid(), 10000));
    }
    EXPECT_TRUE (first->isRunning());
    first->signal (SIGTERM);
    EXPECT_EQ (first->waitForExit (30000), 0);
}

TEST_F (StandaloneProgram, AHomeOrConfigurationFolderThatIsNotUtf8TextGetsNoLookAlikeAndItsSettingsStayInMemory)
{
    const auto root = folders.root.getFullPathName().toStdString();
    // The program repairs such text before JUCE sees it; the repaired text names a look-alike folder.
    const struct
    {
        const char* what;
        std::string folder;
        std::map<std::string, std::string> changes;
        std::string settingsPlace; // where the settings would have gone below the folder
    } rows[] = {
        { "home", "home-\xc1\x81", { { "HOME", root + "/home-\xc1\x81" }, { "XDG_CONFIG_HOME", "" } }, ".config" },
        { "configuration folder", "config-\x80", { { "XDG_CONFIG_HOME", root + "/config-\x80" } }, "Korvane" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_EQ (mkdir ((root + "/" + row.folder).c_str(), 0700), 0);
        auto expected = test_support::namesIn (root);
        expected.insert ("program.log");
        folders.root.getChildFile ("program.log").deleteFile();

        auto program = startProgram (folders, noJackServer, "program.log", row.changes);
        ASSERT_NE (watcher.waitForWindowOf (*program, 60000), 0u)
            << folders.root.getChildFile ("program.log").loadFileAsString();
        program->signal (SIGTERM);
        EXPECT_EQ (program->waitForExit (30000), 0);

        EXPECT_EQ (test_support::namesIn (root), expected);
        // Other libraries may keep their caches in the real folder; the settings are not there.
        EXPECT_EQ (test_support::namesIn (root + "/" + row.folder).count (row.settingsPlace), 0u);
        EXPECT_EQ (test_support::namesIn (root + "/" + row.folder).count ("Documents"), 0u);
        // Before JUCE lists the folder to remove it, which would overflow on this name.
        std::filesystem::remove_all (root + "/" + row.folder);
    }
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

TEST (StandaloneProgramWithoutDisplay, StartsWithArgumentsAndEnvironmentThatAreNotUtf8)
{
    // A Windows-1252 euro sign in a file name and an overlong form: JUCE's own copies of such
    // text overran their buffers before the program's code ran.
    const std::vector<std::string> table[] = {
        { "\x80" + std::string (1000, 'A') },
        { "ok", "\xc1\x81" + std::string (100000, 'A') },
    };
    for (const auto& arguments : table)
    {
        SCOPED_TRACE (arguments.back().substr (0, 4));
        ScratchFolders folders;
        auto program = startProgram (folders, noJackServer, "program.log",
                                     { { "DISPLAY", ":9999" }, // none there
                                       { "WAYLAND_DISPLAY", "" },
                                       { "HOME", folders.root.getFullPathName().toStdString() + "/" + arguments.back() } },
                                     arguments);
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

/** The program's window among the window manager's clients, once it is there; 0 when the program
    ends or none comes within a minute. */
Window waitForClientOf (Display* display, ChildProcess& program)
{
    Window window = 0;
    waitUntil ([&] { return (window = findClientOf (display, program.getPid())) != 0 || ! program.isRunning(); }, 60000);
    return window;
}

juce::Point<int> positionOnScreen (Display* display, Window window)
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y };
}

/** The work area that the screen's window manager gives, once it has set one; else empty. */
juce::Rectangle<int> workAreaOf (const test_support::PrivateDisplay& screen)
{
    const auto area = screen.readCardinals (DefaultRootWindow (screen.display), "_NET_WORKAREA");
    return area.size() >= 4 ? juce::Rectangle<int> ((int) area[0], (int) area[1], (int) area[2], (int) area[3])
                            : juce::Rectangle<int>();
}

/** Where a client window's content is on the screen. */
juce::Rectangle<int> contentBoundsOf (Display* display, Window window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    return juce::Rectangle<int> (attributes.width, attributes.height).withPosition (positionOnScreen (display, window));
}

/** The frame that the window manager put around a client window, title bar included. */
juce::Rectangle<int> frameBoundsOf (const test_support::PrivateDisplay& screen, Window window)
{
    const auto frame = screen.topLevelOf (window);
    XWindowAttributes attributes {};
    XGetWindowAttributes (screen.display, frame, &attributes);
    return { attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
             attributes.height + 2 * attributes.border_width };
}

/** Waits until the framed window has its whole frame inside the area and has stayed as it is for
    a few of the program's placement rounds: the program moves and sizes the window after the
    window manager has framed it, and the window manager may move it by itself first. */
bool settlesInside (const test_support::PrivateDisplay& screen, Window window, juce::Rectangle<int> area)
{
    auto last = contentBoundsOf (screen.display, window);
    auto since = juce::Time::getMillisecondCounter();
    return waitUntil ([&] {
        if (const auto now = contentBoundsOf (screen.display, window); now != last)
        {
            last = now;
            since = juce::Time::getMillisecondCounter();
        }
        return screen.topLevelOf (window) != window && area.contains (frameBoundsOf (screen, window))
            && juce::Time::getMillisecondCounter() - since > 3000;
    }, 40000);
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

    // The window comes back where it was, start after start; the last start quits as soon as the
    // window shows, before the window manager has framed it or while it does.
    for (int start = 0; start < 4; ++start)
    {
        SCOPED_TRACE (start);
        auto program = startProgram (folders, noJackServer, "program.log", { { "DISPLAY", screen.name } });
        const auto window = waitForClientOf (screen.display, *program);
        ASSERT_NE (window, 0u) << folders.root.getChildFile ("program.log").loadFileAsString();
        if (start < 3)
        {
            EXPECT_TRUE (waitUntil ([&] { return positionOnScreen (screen.display, window) == juce::Point<int> (100, 80); }, 20000))
                << positionOnScreen (screen.display, window).toString();

            // The window manager is offered the editor's smallest size for the window's content.
            XSizeHints hints {};
            long supplied = 0;
            EXPECT_TRUE (waitUntil ([&] {
                return XGetWMNormalHints (screen.display, window, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0
                    && hints.min_width == 973 && hints.min_height == 600;
            }, 20000)) << hints.min_width << " x " << hints.min_height;
        }

        program->signal (SIGTERM);
        EXPECT_EQ (program->waitForExit (30000), 0);
        const auto settings = folders.openSettings();
        EXPECT_EQ (settings->getIntValue ("posX"), 100);
        EXPECT_EQ (settings->getIntValue ("posY"), 80);
    }
}

TEST (StandaloneProgramUnderAWindowManager, AStoredPlaceOffOrNearTheScreensEdgeKeepsTheWholeFrameInTheWorkArea)
{
    // On a screen of normal density, and on one so dense that everything is drawn twice as large.
    for (const auto scale : { 1, 2 })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        test_support::PrivateDisplay screen (true, true, "1280x800", scale);
        if (! screen.isReady (true))
            GTEST_SKIP() << "needs Xvfb and jwm (scripts/install-deps.sh)";
        // The task bar's work area, once the window manager has set it.
        juce::Rectangle<int> work;
        ASSERT_TRUE (waitUntil ([&] { return (work = workAreaOf (screen)).getHeight() == 770; }, 20000)) << work.toString();

        // A monitor that was unplugged: above the screen, right of it, below it; and a place where
        // the content fits, but not the frame around it, by the bottom right corner (in logical
        // pixels: half the screen's at scale 2).
        const std::pair<int, int> stored[] = { { 200, -700 }, { 3000, 100 }, { 100, 3000 },
                                               { (1280 - 973 - 2) / scale, (770 - 600 - 2) / scale } };
        for (const auto& [x, y] : stored)
        {
            SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
            ScratchFolders folders;
            {
                auto settings = folders.openSettings();
                settings->setValue ("posX", x);
                settings->setValue ("posY", y);
                ASSERT_TRUE (settings->save());
            }
            auto program = startProgram (folders, noJackServer, "program.log", { { "DISPLAY", screen.name } });
            const auto window = waitForClientOf (screen.display, *program);
            ASSERT_NE (window, 0u) << folders.root.getChildFile ("program.log").loadFileAsString();

            EXPECT_TRUE (settlesInside (screen, window, work))
                << "frame " << frameBoundsOf (screen, window).toString() << " in " << work.toString();
            const auto content = contentBoundsOf (screen.display, window);
            EXPECT_TRUE (frameBoundsOf (screen, window).contains (content) && frameBoundsOf (screen, window).getY() < content.getY())
                << "frame " << frameBoundsOf (screen, window).toString() << ", content " << content.toString();

            program->signal (SIGTERM);
            EXPECT_EQ (program->waitForExit (30000), 0);
        }
    }
}

TEST (StandaloneProgramUnderAWindowManager, TheWholeWindowFitsTheWorkAreaOfEachScreenAtEachScale)
{
    struct Case
    {
        int width, height, scale;
    };
    const Case cases[] = { { 1024, 600, 1 }, { 1024, 600, 2 }, { 1366, 768, 1 }, { 1366, 768, 2 }, { 1920, 1080, 1 }, { 1920, 1080, 2 } };
    for (const auto& c : cases)
    {
        const auto size = std::to_string (c.width) + "x" + std::to_string (c.height);
        SCOPED_TRACE (size + " at scale " + std::to_string (c.scale));
        // With a task bar 30 pixels high along the bottom.
        test_support::PrivateDisplay screen (true, true, size, c.scale);
        if (! screen.isReady (true))
            GTEST_SKIP() << "needs Xvfb and jwm (scripts/install-deps.sh)";
        juce::Rectangle<int> work;
        ASSERT_TRUE (waitUntil ([&] { return (work = workAreaOf (screen)).getHeight() == c.height - 30; }, 20000))
            << work.toString();

        ScratchFolders folders;
        auto program = startProgram (folders, noJackServer, "program.log", { { "DISPLAY", screen.name } });
        const auto window = waitForClientOf (screen.display, *program);
        ASSERT_NE (window, 0u) << folders.root.getChildFile ("program.log").loadFileAsString();

        // All of it on the screen: meters, faders, Bypass, the title bar with its close button.
        EXPECT_TRUE (settlesInside (screen, window, work))
            << "frame " << frameBoundsOf (screen, window).toString() << " in " << work.toString();
        const auto content = contentBoundsOf (screen.display, window), frame = frameBoundsOf (screen, window);

        // The editor's smallest size, 973 x 600 at the screen's scale, where it fits with the frame;
        // elsewhere the same shape as large as the work area allows.
        const auto around = frame.getHeight() - content.getHeight();
        if (973 * c.scale + frame.getWidth() - content.getWidth() <= work.getWidth() && 600 * c.scale + around <= work.getHeight())
        {
            EXPECT_EQ (content.getWidth(), 973 * c.scale);
            EXPECT_EQ (content.getHeight(), 600 * c.scale);
        }
        else
        {
            EXPECT_TRUE (frame.getHeight() >= work.getHeight() - 2 * c.scale || frame.getWidth() >= work.getWidth() - 2 * c.scale)
                << "frame " << frame.toString() << " in " << work.toString();
            EXPECT_NEAR (content.getWidth() * 600.0 / 973.0, content.getHeight(), 2.0 * c.scale) << content.toString();
        }

        // Nor is the window manager told that it may not be made smaller than that.
        XSizeHints hints {};
        long supplied = 0;
        ASSERT_NE (XGetWMNormalHints (screen.display, window, &hints, &supplied), 0);
        EXPECT_NE (hints.flags & PMinSize, 0);
        EXPECT_LE (hints.min_width, content.getWidth());
        EXPECT_LE (hints.min_height, content.getHeight());

        program->signal (SIGTERM);
        EXPECT_EQ (program->waitForExit (30000), 0);
    }
}

namespace
{
/** The program on an X server of the test's own, read back through the screen's pixels: no other
    test's window may lie over it. Its preset folder is in the scratch home. */
class StandaloneProgramOnItsOwnDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! screen.isReady (false))
            GTEST_SKIP() << "needs Xvfb";
        // This process's own JUCE windows stay on the shared display, which outlives the private one.
        juce::Desktop::getInstance().getDisplays();
        const auto* inherited = std::getenv ("DISPLAY");
        sharedDisplay = inherited != nullptr ? inherited : "";
        setenv ("DISPLAY", screen.name.c_str(), 1);
        watcher = std::make_unique<DisplayWatcher>();
        ASSERT_TRUE (watcher->isOpen());
    }
    void TearDown() override
    {
        watcher.reset();
        if (screen.isReady (false))
            setenv ("DISPLAY", sharedDisplay.c_str(), 1);
    }

    /** A user preset with the parameters' defaults but for the drive. */
    juce::File writePreset (const juce::String& name, const juce::String& uid, const char* drive) const
    {
        const auto file = presetRoot.getChildFile ("User/" + name + ".fmrg_preset");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvane-Fathomrig uid=\"" + uid + "\" preset_name=\""
                              + name + "\" in_level=\"0.740818202495575\" bypass=\"0.0\" out_level=\"0.740818202495575\" drive=\""
                              + drive + "\" blend=\"1.0\" bass=\"0.5\" middle=\"0.5\" treble=\"0.5\" presence=\"0.0\" "
                                        "overdrive=\"0.5\" level=\"0.5\"/>\n");
        return file;
    }

    /** Starts the program and waits until its toolbar is drawn at the size the window keeps:
        clicks go where the toolbar is then. */
    void startProgramAndWaitForTheToolbar()
    {
        program = startProgram (folders, noJackServer, "program.log", { { "DISPLAY", screen.name } });
        window = watcher->waitForWindowOf (*program, 60000);
        ASSERT_NE (window, 0u) << log();
        ASSERT_TRUE (waitUntil ([&] {
            bounds = watcher->boundsOf (window);
            toolbar = cmn::PluginToolbar::layoutFor (bounds.getWidth(), cmn::PluginEditor::barHeight);
            return watcher->waitForDrawn (window, toolbar.combo, 5000) && watcher->boundsOf (window) == bounds;
        }, 60000));
    }

    juce::String log() const { return folders.root.getChildFile ("program.log").loadFileAsString(); }

    test_support::PrivateDisplay screen { false };
    std::string sharedDisplay;
    std::unique_ptr<DisplayWatcher> watcher;
    ScratchFolders folders;
    const juce::File presetRoot = folders.root.getChildFile ("Documents/Korvane/Plugin_Presets/Korvane-Fathomrig");
    std::unique_ptr<ChildProcess> program;
    Window window = 0;
    juce::Rectangle<int> bounds;
    cmn::PluginToolbar::Layout toolbar;
};
} // namespace

TEST_F (StandaloneProgramOnItsOwnDisplay, OfTwoPresetsSharingAUidSaveWritesTheOneChosenInTheToolbar)
{
    // A copy made in the file manager keeps its uid.
    const auto shared = juce::String ("{5A5A5A5A-5A5A-5A5A-5A5A-5A5A5A5A5A5A}");
    const auto first = writePreset ("A first", shared, "0.1");
    const auto second = writePreset ("B second", shared, "0.9");
    writePreset ("C third", "{C0C0C0C0-C0C0-C0C0-C0C0-C0C0C0C0C0C0}", "0.5");
    const auto firstBytes = first.loadFileAsString(), secondBytes = second.loadFileAsString();

    startProgramAndWaitForTheToolbar();
    const auto knob = driveKnobCentre (bounds);
    ASSERT_NE (knob, juce::Point<int>());

    // The default preset, then "A first".
    const auto atDefault = watcher->grab (window, toolbar.combo);
    click (window, toolbar.next.getCentre());
    ASSERT_TRUE (watcher->waitForChange (window, toolbar.combo, atDefault, 60000))
        << "window " << watcher->boundsOf (window).toString() << ", laid out for " << bounds.toString();

    // Then "B second", and Drive turned at once, as a quick user on a busy machine does: the program
    // may read both from the display in one go. The turn belongs to "B second": it brings up the
    // change mark and enables Save, which looked disabled before.
    const auto unchanged = watcher->grab (window, toolbar.combo);
    const auto saveDisabled = watcher->grab (window, toolbar.save);
    // Away from the toolbar and the knob: a dialog over the editor dims it.
    const juce::Rectangle<int> body (bounds.getWidth() / 2 - 20, bounds.getHeight() - 60, 40, 40);
    const auto bodyBefore = watcher->grab (window, body);
    click (window, toolbar.next.getCentre());
    fakepointer::dragInWindow (window, knob.x, knob.y, knob.x, knob.y + 60);
    ASSERT_TRUE (watcher->waitForChange (window, toolbar.combo, unchanged, 60000));
    ASSERT_TRUE (watcher->waitForChange (window, toolbar.save, saveDisabled, 60000));
    const auto marked = watcher->grab (window, toolbar.combo);
    const auto saveEnabled = watcher->grab (window, toolbar.save);

    click (window, toolbar.save.getCentre());
    for (int waited = 0; waited < 60000 && second.loadFileAsString() == secondBytes; waited += 50)
        juce::Thread::sleep (50);
    // What the screen shows when the save never came.
    auto now = [&] (juce::Rectangle<int> area, const juce::MemoryBlock& then) { return watcher->grab (window, area) == then; };
    EXPECT_NE (second.loadFileAsString(), secondBytes)
        << "window " << watcher->boundsOf (window).toString() << ", laid out for " << bounds.toString()
        << "; combo as before Next and the drag: " << now (toolbar.combo, unchanged) << ", as marked: " << now (toolbar.combo, marked)
        << "; Save as disabled: " << now (toolbar.save, saveDisabled) << ", as enabled: " << now (toolbar.save, saveEnabled)
        << "; editor body as before: " << now (body, bodyBefore) << "\n"
        << log();
    EXPECT_EQ (first.loadFileAsString(), firstBytes);
    juce::XmlElement saved ("x");
    ASSERT_TRUE (cmn::PluginPresetManager::loadPresetXml (second, saved));
    EXPECT_EQ (saved.getStringAttribute ("preset_name"), "B second");
    EXPECT_LT (saved.getDoubleAttribute ("drive"), 0.9);

    program->signal (SIGTERM);
    EXPECT_EQ (program->waitForExit (30000), 0);
}

TEST_F (StandaloneProgramOnItsOwnDisplay, PresetsThatAnotherProcessSavesAreListedAndChosenWithTheirNewValues)
{
    const juce::String bassUid ("{BA55BA55-BA55-BA55-BA55-BA55BA55BA55}");
    writePreset ("Bass", bassUid, "0.1");
    writePreset ("Treble", "{7E7E7E7E-7E7E-7E7E-7E7E-7E7E7E7E7E7E}", "0.9");
    startProgramAndWaitForTheToolbar();

    // The program has listed the folder. This process saves Bass with another drive, then a new
    // preset that sorts before it.
    std::unique_ptr<cmn::PluginProcessor> processor (dynamic_cast<cmn::PluginProcessor*> (createPluginFilter()));
    {
        cmn::PluginPresetManager manager (*processor, nullptr, presetRoot);
        cmn::PluginPresetManager::PresetInfo bass;
        ASSERT_TRUE (manager.findPresetByUid (bassUid, bass));
        ASSERT_TRUE (manager.loadPreset (bass.itemId));
        processor->parameters.getParameter ("drive")->setValueNotifyingHost (0.45f);
        ASSERT_TRUE (manager.saveCurrentPreset());
        processor->parameters.getParameter ("drive")->setValueNotifyingHost (0.3f);
        ASSERT_TRUE (manager.saveAsNewPreset ("Attack"));
    }

    // In the program, Next from the default preset reaches the new preset, and Next again Bass.
    for (int step = 0; step < 2; ++step)
    {
        const auto before = watcher->grab (window, toolbar.combo);
        click (window, toolbar.next.getCentre());
        ASSERT_TRUE (watcher->waitForChange (window, toolbar.combo, before, 60000)) << "step " << step;
    }

    program->signal (SIGTERM);
    ASSERT_EQ (program->waitForExit (30000), 0) << log();
    const auto saved = cmn::StndlPluginHolder::decodeState (folders.openSettings()->getValue ("filterState"));
    ASSERT_TRUE (saved.has_value());
    std::unique_ptr<cmn::PluginProcessor> restored (dynamic_cast<cmn::PluginProcessor*> (createPluginFilter()));
    restored->setStateInformation (saved->getData(), (int) saved->getSize());
    EXPECT_EQ (restored->getCurrentPresetUid(), bassUid);
    EXPECT_NEAR (restored->parameters.getParameter ("drive")->getValue(), 0.45f, 1.0e-4f);
}
