#pragma once

namespace xkeys
{

/** Sends a press and a release of the named key (an X keysym name such as "Escape") to a window
    through the X server, as the keyboard would deliver it to the window holding the focus. The
    events go to that window only, so a window of another program that takes the focus meanwhile
    never receives them. False when no display or no such key exists. */
bool sendKey (void* nativeWindow, const char* keysymName);

} // namespace xkeys
