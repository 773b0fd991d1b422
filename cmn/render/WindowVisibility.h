#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

/** Whether the peer's native window can be seen: on X11, mapped along with all its ancestors (a
    window that a window manager iconifies, or a host hides, is unmapped while JUCE still takes it
    for showing). True where there is no such state to ask. Message thread. */
bool isPeerWindowViewable (ComponentPeer& peer);

} // namespace juce
