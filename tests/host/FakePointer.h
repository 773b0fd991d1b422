#pragma once

#include <cstdint>

/** Pointer input for a plug-in's own window on the X display. The events go through the X server to
    the embedded window itself, as a user's mouse would send them there, whatever other windows lie on
    top of it (test programs running side by side share one display). Kept apart from JUCE's headers,
    which Xlib's macros would clash with. */
namespace fakepointer
{

/** Whether a window embedded in this top-level window (a plug-in's view) is shown. */
bool hasEmbeddedWindow (std::uintptr_t topLevel);

/** The X window embedded in this top-level window, or 0 when none is shown. */
std::uintptr_t findEmbeddedWindow (std::uintptr_t topLevel);

/** A left-button drag inside the embedded window, in its own coordinates: press at the start, move
    there in steps, release at the end. False when there is no embedded window. */
bool dragInEmbeddedWindow (std::uintptr_t topLevel, int fromX, int fromY, int toX, int toY);

/** The same drag inside a window of its own (a click when both points are the same). False when
    there is no display. */
bool dragInWindow (std::uintptr_t window, int fromX, int fromY, int toX, int toY);

} // namespace fakepointer
