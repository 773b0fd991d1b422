// Kept apart from JUCE's headers: Xlib's names (KeyPress, None, Bool) clash with JUCE's.
#include "XKeyEvents.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace xkeys
{

bool sendKey (void* nativeWindow, const char* keysymName)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto keysym = XStringToKeysym (keysymName);
    const auto keycode = keysym != NoSymbol ? XKeysymToKeycode (display, keysym) : 0;
    bool sent = keycode != 0;

    for (const auto type : { KeyPress, KeyRelease })
    {
        if (! sent)
            break;
        XEvent event {};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = (Window) nativeWindow;
        event.xkey.root = DefaultRootWindow (display);
        event.xkey.subwindow = None;
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = keycode;
        sent = XSendEvent (display, (Window) nativeWindow, False, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                           &event) != 0;
    }

    XFlush (display);
    XCloseDisplay (display);
    return sent;
}

FocusLock::FocusLock()
{
    std::string name = "/tmp/fathomrig-keyboard-focus";
    for (const char* c = std::getenv ("DISPLAY"); c != nullptr && *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';
    file = open ((name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (file >= 0)
        while (flock (file, LOCK_EX) != 0)
        {
        }
}

FocusLock::~FocusLock()
{
    if (file >= 0)
        close (file);
}

} // namespace xkeys
