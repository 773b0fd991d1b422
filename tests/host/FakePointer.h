#pragma once

#include <cstdint>

/** Real pointer input on the X display, through the XTest extension, as a user's mouse would give it:
    the window under the pointer gets the events, whichever program or plug-in owns it. Kept apart
    from JUCE's headers, which Xlib's macros would clash with. */
namespace fakepointer
{

/** Presses the left button at the start, moves to the end in steps and releases there (screen
    coordinates). False when the display or the extension is missing. */
bool drag (int fromX, int fromY, int toX, int toY);

/** Whether a window embedded in this top-level window (a plug-in's view) is shown. */
bool hasEmbeddedWindow (std::uintptr_t window);

} // namespace fakepointer
