#pragma once

namespace xkeys
{

/** Sends a press and a release of the named key (an X keysym name such as "Escape") to a window
    through the X server, as the keyboard would deliver it to the window holding the focus. The
    events go to that window only, so a window of another program that takes the focus meanwhile
    never receives them. False when no display or no such key exists. */
bool sendKey (void* nativeWindow, const char* keysymName);

/** Held from taking the input focus until the key has arrived: test programs that run side by side
    on one display (ctest's own resource lock covers only one ctest run) take turns instead of
    taking the focus from each other. A lock on a file named after the display, which the system
    releases when a program ends. */
class FocusLock
{
public:
    FocusLock();
    ~FocusLock();
    FocusLock (const FocusLock&) = delete;
    FocusLock& operator= (const FocusLock&) = delete;

private:
    int file = -1;
};

} // namespace xkeys
