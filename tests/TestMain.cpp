// Shared main for the test programs: JUCE's message manager lives on the main thread, as in a host.
#include <juce_events/juce_events.h>
#if FATHOMRIG_TEST_LINKS_SHARED_CODE
  #include "cmn/online/OnlineConfig.h"
#endif
#include <cstdlib>
#include <cstdio>
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <memory>
#if defined(__SANITIZE_ADDRESS__)
  #include <sanitizer/lsan_interface.h>
#endif
// Last: Xlib's macros would spoil JUCE's names.
#include "support/PrivateDisplay.h"

namespace
{
// A console program that opens windows on X11 must make Xlib thread-safe before JUCE starts and
// must not die on a stray X error; JUCE only does this inside a JUCE application.
void prepareXlib (bool displayComing)
{
    if (std::getenv ("DISPLAY") == nullptr && ! displayComing)
        return;
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
    {
        using InitThreads = int (*)();
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        if (auto init = reinterpret_cast<InitThreads> (dlsym (x11, "XInitThreads")))
            init();
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
    }
}
// Each test program gets its own empty home and configuration folder, so tests never touch the
// user's settings or presets and parallel programs never share files.
juce::File makeScratchHome()
{
    auto home = juce::File::createTempFile ("fathomrig-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    return home;
}

// No test reaches a public server by accident: until a test sets addresses of its own, every
// online address is a closed port on this machine. (The host test loads the built plug-in, whose
// online services nothing there starts.)
void keepOnlineServicesOnLoopback()
{
#if FATHOMRIG_TEST_LINKS_SHARED_CODE
    const juce::String closed ("http://127.0.0.1:9/");
    cmn::OnlineConfig config;
    config.probeSites = { closed, closed, closed, closed };
    config.updateRoot = closed;
    config.makerSite = closed;
    config.bannerLinks = { closed, closed, closed };
    config.save();
#endif
}
} // namespace

int main (int argc, char** argv)
{
    // Tests that send real keys run on an X server of their own, where no other program's window
    // can take the keyboard focus before the key arrives.
    const bool wantsOwnDisplay = std::getenv ("FATHOMRIG_PRIVATE_DISPLAY") != nullptr;
    prepareXlib (wantsOwnDisplay);
    std::unique_ptr<test_support::PrivateDisplay> ownDisplay;
    if (wantsOwnDisplay)
    {
        ownDisplay = std::make_unique<test_support::PrivateDisplay> (false);
        if (! ownDisplay->isReady (false))
        {
            std::fprintf (stderr, "No X server of the test's own could be started (Xvfb)\n");
            return 1;
        }
        setenv ("DISPLAY", ownDisplay->name.c_str(), 1);
    }
    testing::InitGoogleTest (&argc, argv);
    const auto home = makeScratchHome();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        keepOnlineServicesOnLoopback();
        result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
        // Leaks are looked for while the OpenGL driver is still loaded: once it is unloaded at
        // exit, its own leaks can no longer be told apart (tests/support/lsan.supp).
        __lsan_do_leak_check();
#endif
    }
    home.deleteRecursively();
    return result;
}
