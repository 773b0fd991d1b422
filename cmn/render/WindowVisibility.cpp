// JUCE's X11 declarations, as JUCE's own modules that talk to X include them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WindowVisibility.h"

namespace juce
{

bool isPeerWindowViewable (ComponentPeer& peer)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) peer.getNativeHandle();

    // With no display or no native window there is no map state to ask, so the window counts as
    // viewable.
    if (display == nullptr || window == 0)
        return true;

    XWindowAttributes attributes {};
    // The lock stays held across the attributes request, which waits for the server's answer.
    XWindowSystemUtilities::ScopedXLock xLock;

    // A failed request, a zero status, also counts as viewable rather than hidden.
    if (X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return true;

    // IsViewable needs the window and every ancestor mapped; IsUnmapped and IsUnviewable both give
    // false.
    return attributes.map_state == IsViewable;
   #else
    ignoreUnused (peer);
    return true;
   #endif
}

#if JUCE_LINUX || JUCE_BSD
extern ::Window juce_messageWindowHandle;
#endif

void wakeForQueuedWindowEvents()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return;

    auto* x = X11Symbols::getInstance();
    XWindowSystemUtilities::ScopedXLock xLock;

    // With nothing already queued, or no message window to address, there is nothing waiting to be
    // woken for.
    if (juce_messageWindowHandle == 0 || x->xEventsQueued (display, QueuedAlready) == 0)
        return;

    // The loop skips client messages to its own message window.
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = juce_messageWindowHandle;
    wake.xclient.format = 32;
    x->xSendEvent (display, juce_messageWindowHandle, False, NoEventMask, &wake);
    // The flush puts the event on the wire now, so the server returns it on the connection and the
    // loop reads it together with the queued events.
    x->xFlush (display);
   #endif
}

} // namespace juce
