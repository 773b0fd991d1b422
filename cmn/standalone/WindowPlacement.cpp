// JUCE's X11 declarations, as JUCE's own modules that talk to X include them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WindowPlacement.h"

#include "cmn/render/WindowVisibility.h"

#include <cmath>

namespace cmn::windowplacement
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** The peer's X window on JUCE's display; nothing without one. */
struct XTarget
{
    // Each target built by xTargetOf has a non-null display and a non-zero window, so the
    // functions below only check whether a target exists.
    juce::XWindowSystem& system;
    ::Display* display;
    ::Window window;
};

// Returns nothing while JUCE has no X display or the peer has no native window yet, so every
// function below can return early. The peer's native handle is the X window id.
std::optional<XTarget> xTargetOf (juce::ComponentPeer& peer)
{
    auto* system = juce::XWindowSystem::getInstance();
    auto* display = system->getDisplay();
    const auto window = (::Window) peer.getNativeHandle();
    if (display == nullptr || window == 0)
        return {};
    return XTarget { *system, display, window };
}
} // namespace

std::optional<juce::Rectangle<int>> workArea()
{
    // Without a display there is no window manager to ask, so callers keep JUCE's own user area.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return {};
    auto* x11 = juce::X11Symbols::getInstance();
    // The lock is held until the function returns, so it covers both property reads below.
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto root = x11->xRootWindow (display, x11->xDefaultScreen (display));
    // getIfExists gives None for an atom that no client has created. A missing _NET_WORKAREA means
    // no area is available; a missing _NET_CURRENT_DESKTOP only means desktop 0 is used.
    const auto areas = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_WORKAREA");
    const auto current = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_CURRENT_DESKTOP");
    if (areas == None)
        return {};

    // Four numbers for each desktop, 32-bit items that Xlib hands over as longs.
    long desktop = 0;
    if (current != None)
    {
        juce::XWindowSystemUtilities::GetXProperty property (display, root, current, 0, 1, false, XA_CARDINAL);
        // Format-32 items arrive as longs, so copying one long reads exactly the first item. Any
        // other reply leaves the desktop at 0.
        if (property.success && property.actualFormat == 32 && property.numItems == 1)
            std::memcpy (&desktop, property.data, sizeof (desktop));
    }
    // The offset counts 32-bit items, so desktop 2 reads items 8 to 11: its x, y, width and
    // height.
    juce::XWindowSystemUtilities::GetXProperty property (display, root, areas, desktop * 4, 4, false, XA_CARDINAL);
    // A current desktop beyond the ones listed gives fewer than four items, and therefore no area.
    if (! property.success || property.actualFormat != 32 || property.numItems != 4)
        return {};
    long values[4] = {};
    std::memcpy (values, property.data, sizeof (values));
    const juce::Rectangle<int> area ((int) values[0], (int) values[1], (int) values[2], (int) values[3]);
    // An empty area leaves no room for a window, so it counts as none.
    if (area.isEmpty())
        return {};
    // Xlib gives physical pixels. Converting them makes the area comparable with component bounds.
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (area);
}

std::optional<ShownWindow> shownWindow (juce::ComponentPeer& peer)
{
    // Nothing is returned until the window is viewable, so a caller can poll until the window
    // manager has framed it.
    const auto x = xTargetOf (peer);
    if (! x || ! juce::isPeerWindowViewable (peer))
        return {};

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto physical = x->system.getWindowBounds (x->window, 0).getPosition();
    // Rounded to the nearest, as JUCE rounds the bounds it keeps, so that the two compare alike.
    const auto logical = [&displays] (juce::Point<int> p) { return displays.physicalToLogical (p.toFloat()).roundToInt(); };
    ShownWindow shown { logical (physical), {} };
    // The frame stays empty until the window manager reports its border. For example, content at
    // physical (100, 80) with a 4-pixel left border and a 30-pixel top border puts the frame at
    // (96, 50) before the logical conversion.
    if (const auto frame = x->system.getBorderSize (x->window))
        shown.frame = logical (physical - juce::Point<int> (frame->getLeft(), frame->getTop()));
    return shown;
}

std::optional<juce::BorderSize<int>> frameAround (juce::ComponentPeer& peer)
{
    const auto x = xTargetOf (peer);
    if (! x)
        return {};
    const auto frame = x->system.getBorderSize (x->window);
    if (! frame)
        return {};
    const auto scale = peer.getPlatformScaleFactor();
    // Rounding up never shrinks the frame: a 5-pixel border at scale 1.5 gives 4 logical pixels,
    // where rounding to the nearest would give 3.
    const auto logical = [scale] (int size) { return (int) std::ceil (size / scale); };
    return juce::BorderSize<int> (logical (frame->getTop()), logical (frame->getLeft()), logical (frame->getBottom()),
                                  logical (frame->getRight()));
}

void requestContentPosition (juce::ComponentPeer& peer, juce::Point<int> position)
{
    const auto x = xTargetOf (peer);
    if (! x)
        return;

    // The window manager places the frame's top left where a client asks (north-west gravity).
    const auto known = x->system.getBorderSize (x->window);
    // While the border is unknown a zero frame is assumed, so the window's own top left goes to
    // the position.
    const auto frame = known ? *known : juce::BorderSize<int>();
    // The size the window is to have: a resize the window manager has not carried out yet would be
    // undone by the size the window system still reports.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto size = displays.logicalToPhysical (peer.getBounds());
    const auto physical = displays.logicalToPhysical (position);
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    // For example, physical position (200, 150) with a 2-pixel left border and a 24-pixel top
    // border asks for the frame at (198, 126), so the content lands on (200, 150).
    juce::X11Symbols::getInstance()->xMoveResizeWindow (x->display, x->window, physical.x - frame.getLeft(),
                                                        physical.y - frame.getTop(), (unsigned int) size.getWidth(),
                                                        (unsigned int) size.getHeight());
    // Flushing sends the request at once.
    juce::X11Symbols::getInstance()->xFlush (x->display);
}

void offerSizeLimits (juce::ComponentPeer& peer, juce::Rectangle<int> smallest, juce::Rectangle<int> largest)
{
    const auto x = xTargetOf (peer);
    if (! x)
        return;

    const auto scale = peer.getPlatformScaleFactor();
    // XSetWMNormalHints replaces the whole property. The current position and size therefore go
    // along with the limits, or the window manager would lose them.
    const auto bounds = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer.getBounds());
    XSizeHints hints {};
    // The position stays a user's choice, or the window manager places the window by itself.
    hints.flags = USPosition | USSize | PMinSize | PMaxSize;
    hints.x = bounds.getX();
    hints.y = bounds.getY();
    hints.width = bounds.getWidth();
    hints.height = bounds.getHeight();
    // X sizes stop at 32767; "no limit" is far larger.
    const auto physical = [scale] (int size) { return (int) juce::jlimit (1.0, 32767.0, std::round (size * scale)); };
    hints.min_width = physical (smallest.getWidth());
    hints.min_height = physical (smallest.getHeight());
    // A maximum below the minimum is raised to it, so the window manager always gets at least one
    // valid size.
    hints.max_width = juce::jmax (hints.min_width, physical (largest.getWidth()));
    hints.max_height = juce::jmax (hints.min_height, physical (largest.getHeight()));
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    juce::X11Symbols::getInstance()->xSetWMNormalHints (x->display, x->window, &hints);
    juce::X11Symbols::getInstance()->xFlush (x->display);
}

bool offersSizeLimits (juce::ComponentPeer& peer)
{
    const auto x = xTargetOf (peer);
    // Without an X window nothing can have replaced the limits, so this reports true, as the non-X
    // build does.
    if (! x)
        return true;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    // The property's first field holds the flags of the fields set.
    juce::XWindowSystemUtilities::GetXProperty property (x->display, x->window, XA_WM_NORMAL_HINTS, 0, 1, false,
                                                         XA_WM_SIZE_HINTS);
    // A missing or malformed property counts as no limits offered, so the caller offers them
    // again.
    if (! property.success || property.actualFormat != 32 || property.numItems < 1)
        return false;
    long flags = 0;
    std::memcpy (&flags, property.data, sizeof (flags));
    // Only the minimum-size flag is tested; offerSizeLimits sets it together with PMaxSize.
    return (flags & PMinSize) != 0;
}
#else
std::optional<ShownWindow> shownWindow (juce::ComponentPeer& peer)
{
    // JUCE's screen position of the component stands for the content. The frame is set only when
    // the peer reports its frame size.
    ShownWindow shown { peer.getComponent().getScreenPosition(), {} };
    if (const auto frame = peer.getFrameSizeIfPresent())
        shown.frame = shown.content - juce::Point<int> (frame->getLeft(), frame->getTop());
    return shown;
}

std::optional<juce::Rectangle<int>> workArea()
{
    // No work area is read here, so callers keep JUCE's user area.
    return {};
}

std::optional<juce::BorderSize<int>> frameAround (juce::ComponentPeer& peer)
{
    if (const auto frame = peer.getFrameSizeIfPresent())
        return *frame;
    return {};
}

void requestContentPosition (juce::ComponentPeer& peer, juce::Point<int> position)
{
    // No frame allowance is made here; the component's top left is simply set to the position.
    peer.getComponent().setTopLeftPosition (position);
}

// Does nothing. offersSizeLimits reports true here, so no caller keeps repeating the offer.
void offerSizeLimits (juce::ComponentPeer&, juce::Rectangle<int>, juce::Rectangle<int>) {}

bool offersSizeLimits (juce::ComponentPeer&)
{
    return true;
}
#endif

} // namespace cmn::windowplacement
