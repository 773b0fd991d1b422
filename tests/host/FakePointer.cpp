#include "FakePointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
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

DisplayPtr openDisplay()
{
    return DisplayPtr (XOpenDisplay (nullptr));
}
} // namespace

bool drag (int fromX, int fromY, int toX, int toY)
{
    auto display = openDisplay();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (display == nullptr || ! XTestQueryExtension (display.get(), &eventBase, &errorBase, &major, &minor))
        return false;

    auto* d = display.get();
    XTestFakeMotionEvent (d, -1, fromX, fromY, CurrentTime);
    XTestFakeButtonEvent (d, 1, True, 20);
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i)
        XTestFakeMotionEvent (d, -1, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, 20);
    XTestFakeButtonEvent (d, 1, False, 20);
    XSync (d, False);
    return true;
}

namespace
{
/** A shown window wider than 100 pixels at least `depth` levels below this one. */
bool hasShownDescendant (Display* d, Window window, int depth)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (! XQueryTree (d, window, &root, &parent, &children, &count))
        return false;

    bool shown = false;
    for (unsigned int i = 0; i < count && ! shown; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (d, children[i], &attributes) && attributes.map_state == IsViewable)
            shown = (depth <= 1 && attributes.width > 100) || hasShownDescendant (d, children[i], depth - 1);
    }
    if (children != nullptr)
        XFree (children);
    return shown;
}
} // namespace

bool hasEmbeddedWindow (std::uintptr_t window)
{
    // The host's embedding window is the top-level window's child; the embedded one sits inside it.
    auto display = openDisplay();
    return display != nullptr && hasShownDescendant (display.get(), (Window) window, 2);
}

} // namespace fakepointer
