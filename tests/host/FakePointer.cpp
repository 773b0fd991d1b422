/*
 * Finds the X window a plug-in has embedded in a host's top-level window and drives it with a
 * synthetic left-button press, motions and release sent through XSendEvent. Each public function
 * opens its own display connection, which DisplayPtr closes on return, so no connection is shared
 * between calls. The tree search goes depth-first over viewable children only.
 */
#include "FakePointer.h"

#include <X11/Xlib.h>
#include <memory>

namespace fakepointer
{

namespace
{
struct DisplayCloser
{
    void operator() (Display* d) const { XCloseDisplay (d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

/** A shown window wider than 100 pixels `depth` or more levels below this one; 0 when there is none. */
Window findShownDescendant (Display* d, Window window, int depth)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A failed query counts as nothing found.
    if (! XQueryTree (d, window, &root, &parent, &children, &count))
        return 0;

    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes;
        if (! XGetWindowAttributes (d, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        found = findShownDescendant (d, children[i], depth - 1);
        // Deeper matches win: a window is taken only when nothing below it matched and only at
        // depth 1 or less, so for a search from the top-level with depth 2 its direct children are
        // never returned.
        if (found == 0 && depth <= 1 && attributes.width > 100)
            found = children[i];
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

/** The host's embedding window is the top-level window's child; the embedded one sits inside it. */
Window findEmbeddedWindow (Display* d, std::uintptr_t topLevel)
{
    return findShownDescendant (d, (Window) topLevel, 2);
}

/** Sends a button or motion event to the client that made the window. */
void send (Display* d, Window window, int type, int x, int y, unsigned int state, Time time)
{
    XEvent event {};
    auto fill = [&] (auto& e)
    {
        e.type = type;
        e.window = window;
        e.root = DefaultRootWindow (d);
        e.x = e.x_root = x;
        e.y = e.y_root = y;
        e.state = state;
        e.time = time;
        e.same_screen = True;
    };
    if (type == MotionNotify)
    {
        fill (event.xmotion);
    }
    else
    {
        fill (event.xbutton);
        // Only button events carry a button number; both kinds share the fields the lambda fills.
        event.xbutton.button = Button1;
    }
    XSendEvent (d, window, False, NoEventMask, &event);
}
} // namespace

bool hasEmbeddedWindow (std::uintptr_t topLevel)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    return display != nullptr && findEmbeddedWindow (display.get(), topLevel) != 0;
}

std::uintptr_t findEmbeddedWindow (std::uintptr_t topLevel)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    return display != nullptr ? (std::uintptr_t) findEmbeddedWindow (display.get(), topLevel) : 0;
}

bool dragInEmbeddedWindow (std::uintptr_t topLevel, int fromX, int fromY, int toX, int toY)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return false;
    const auto window = findEmbeddedWindow (display.get(), topLevel);
    return window != 0 && dragInWindow (window, fromX, fromY, toX, toY);
}

bool dragInWindow (std::uintptr_t target, int fromX, int fromY, int toX, int toY)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return false;
    auto* d = display.get();
    const auto window = (Window) target;

    // Times start at 1000 and rise by 20, so each event is later than the one before it.
    Time time = 1000;
    send (d, window, ButtonPress, fromX, fromY, 0, time);
    constexpr int steps = 8;
    // Integer steps of an eighth: a drag from y 142 to 102 moves to 137, 132 and on by 5 until
    // 102, with Button1Mask held, while the press itself carries no button state.
    for (int i = 1; i <= steps; ++i)
        send (d, window, MotionNotify, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps,
              Button1Mask, time += 20);
    send (d, window, ButtonRelease, toX, toY, Button1Mask, time += 20);
    // XSync waits until the server has handled every event sent before the connection closes.
    XSync (d, False);
    return true;
}

} // namespace fakepointer
