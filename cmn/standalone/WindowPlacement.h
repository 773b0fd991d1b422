#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace cmn::windowplacement
{

/** A shown top-level window as the window system has it, in logical pixels. JUCE's own idea of it
    can lag behind under a window manager. */
struct ShownWindow
{
    juce::Point<int> content;
    /** The top left of the window manager's frame, once it has said how large the frame is. */
    std::optional<juce::Point<int>> frame;
};

/** The window manager's work area of the current desktop (the screen less its panels and task
    bars, _NET_WORKAREA) in logical pixels; nothing when no window manager gives one. JUCE takes
    the whole screen for the user area. Message thread. */
std::optional<juce::Rectangle<int>> workArea();

/** The peer's window, once shown: a reparenting window manager shows it only once it is framed.
    Message thread. */
std::optional<ShownWindow> shownWindow (juce::ComponentPeer& peer);

/** The frame that the window manager put around the peer's window, in logical pixels rounded up
    (JUCE rounds them to the nearest); nothing until it has said. Message thread. */
std::optional<juce::BorderSize<int>> frameAround (juce::ComponentPeer& peer);

/** Asks the window manager to move the window so that its content's top left lands on position
    (logical pixels), with the frame the window manager reports around it. Message thread. */
void requestContentPosition (juce::ComponentPeer& peer, juce::Point<int> position);

/** Offers the window manager the smallest and largest sizes of the window's content (logical
    pixels) along with its position and size. JUCE offers either the limits or the position, never
    both, and replaces the limits whenever it moves or resizes the window itself. Message thread. */
void offerSizeLimits (juce::ComponentPeer& peer, juce::Rectangle<int> smallest, juce::Rectangle<int> largest);

/** Whether the window manager is still offered size limits. JUCE's first paint of a window moves
    it once more and replaces them, with no call to moved() or resized(). Message thread. */
bool offersSizeLimits (juce::ComponentPeer& peer);

} // namespace cmn::windowplacement
