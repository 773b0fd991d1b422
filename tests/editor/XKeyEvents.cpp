// Kept apart from JUCE's headers: Xlib's names (KeyPress, None, Bool) clash with JUCE's.
#include "XKeyEvents.h"

#include <X11/Xlib.h>
#include <initializer_list>

namespace xkeys
{

bool sendKey (void* nativeWindow, const char* keysymName)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto keysym = XStringToKeysym (keysymName);
    // An unknown name gives NoSymbol, and a keysym with no key in the server's keyboard map gives
    // keycode 0; either way sent starts false and nothing is sent.
    const auto keycode = keysym != NoSymbol ? XKeysymToKeycode (display, keysym) : 0;
    bool sent = keycode != 0;

    for (const auto type : { KeyPress, KeyRelease })
    {
        // A failed press stops the loop, so a release is never sent without its press.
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
        // The event mask matches the event type, and propagate False keeps the event at this
        // window.
        sent = XSendEvent (display, (Window) nativeWindow, False, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                           &event) != 0;
    }

    XFlush (display);
    XCloseDisplay (display);
    return sent;
}

} // namespace xkeys
