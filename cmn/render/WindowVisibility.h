#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

/** Whether the peer's native window can be seen: on X11, mapped along with all its ancestors (a
    window that a window manager iconifies, or a host hides, is unmapped while JUCE still takes it
    for showing). True where there is no such state to ask. Message thread. */
bool isPeerWindowViewable (ComponentPeer& peer);

/** JUCE's event loop reads the X connection only when it has something to read. A request that waits
    for an answer on another thread or outside that loop (the renderer's swap, the check above) reads
    the events that came before the answer into Xlib's queue, where a key press or click would wait
    for the next event to arrive. When events wait there, this sends the program an event of its own,
    which wakes the loop to handle them all. Any thread. */
void wakeForQueuedWindowEvents();

} // namespace juce
