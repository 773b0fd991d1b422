#include "StndlPluginFrameWnd.h"
#include "StndlPluginClientWnd.h"

#include "WindowPlacement.h"

#include "cmn/editor/PluginLookAndFeel.h"

#include <cmath>

namespace cmn
{

StndlPluginFrameWnd::StndlPluginFrameWnd (const juce::String& title, juce::Colour backgroundColour,
                                          juce::PropertySet* settings, const juce::String& preferredDefaultDeviceName,
                                          const juce::Array<StndlPluginHolder::PluginInOuts>& channels)
    // Placed on the desktop only once it is set up: JUCE shows a window whose title bar or
    // resizability changes on the desktop, so it would flash up at the screen's corner first.
    : juce::DocumentWindow (title, backgroundColour, minimiseButton | closeButton, false)
{
    setTitleBarTextCentred (false);
    setTitleBarButtonsRequired (minimiseButton | maximiseButton | closeButton, false);
    setUsingNativeTitleBar (true);

    pluginHolder = std::make_unique<StndlPluginHolder> (settings, preferredDefaultDeviceName, channels);

    if (auto* theme = PluginLookAndFeel::getInstance(); &getLookAndFeel() != theme)
        setLookAndFeel (theme);

    setContentOwned (new StndlPluginClientWnd (*this), true);

    const auto x = settings != nullptr ? settings->getIntValue ("posX", -100) : -100;
    const auto y = settings != nullptr ? settings->getIntValue ("posY", -100) : -100;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto work = windowplacement::workArea();
    const auto usable = [&work] (juce::Rectangle<int> area) {
        return work && work->intersects (area) ? area.getIntersection (*work) : area;
    };
    if (const auto* main = displays.getPrimaryDisplay())
        placementAreas.add (usable (main->userArea));
    for (const auto& display : displays.displays)
        if (! display.isMain)
            placementAreas.add (usable (display.userArea));

    // On a screen too small for the editor it is shown smaller; the frame is not known yet.
    fitEditorInto (getAreaAround (getRestoredBounds (x, y, getWidth(), getHeight(), placementAreas), placementAreas), {});
    const auto bounds = getRestoredBounds (x, y, getWidth(), getHeight(), placementAreas);
    if (auto* boundsConstrainer = getConstrainer())
        boundsConstrainer->setBoundsForComponent (this, bounds, false, false, false, false);
    else
        setBounds (bounds);
    if (x != -100 && y != -100)
        positionToRestore = getPosition();

    if (auto* editor = pluginHolder->processor->getActiveEditor())
        setResizable (editor->isResizable(), false);

    addToDesktop();
    updateWindowManagerLimits();
    placementStartMs = juce::Time::getMillisecondCounter();
    startTimer (positionToRestore ? placementCheckMs : limitsCheckMs);
}

StndlPluginFrameWnd::~StndlPluginFrameWnd()
{
    stopTimer();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    if (auto* settings = pluginHolder->settings)
    {
        // Where the window really is: a window manager's last word can come after JUCE's. A window
        // framed at the stored place whose content has not been moved there yet keeps that place:
        // storing its content's place would move it by the frame at every quick quit.
        auto* peer = getPeer();
        const auto shown = peer != nullptr ? windowplacement::shownWindow (*peer) : std::nullopt;
        auto position = shown ? shown->content : getPosition();
        if (positionToRestore && shown && shown->frame == *positionToRestore)
            position = *positionToRestore;
        settings->setValue ("posX", position.x);
        settings->setValue ("posY", position.y);
    }
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder = nullptr;
}

void StndlPluginFrameWnd::closeButtonPressed()
{
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

StndlPluginHolder* StndlPluginFrameWnd::getPluginHolder()
{
    return pluginHolder.get();
}

void StndlPluginFrameWnd::moved()
{
    juce::DocumentWindow::moved();
    updateWindowManagerLimits();
}

void StndlPluginFrameWnd::resized()
{
    juce::DocumentWindow::resized();
    updateWindowManagerLimits();
}

void StndlPluginFrameWnd::updateWindowManagerLimits()
{
    auto* peer = isOnDesktop() ? getPeer() : nullptr;
    auto* limits = getConstrainer();
    if (peer == nullptr || limits == nullptr)
        return;
    const auto known = peer->getFrameSizeIfPresent();
    const auto frame = known ? *known : juce::BorderSize<int>();
    limitsFrame = frame;
    // JUCE offers the window manager these limits times the screen's scale, less the frame in
    // logical pixels: they are chosen so that what it offers is the content's in physical pixels,
    // or as near as whole pixels allow without narrowing the range, which the window manager
    // could enforce before the exact limits below replace JUCE's.
    const auto scale = peer->getPlatformScaleFactor();
    const auto forJuce = [scale] (int size, int frameSize, bool smallest) {
        const auto exact = (std::round (size * scale) + frameSize) / scale;
        return (int) (smallest ? std::floor (exact) : std::ceil (exact));
    };
    windowManagerLimits.setSizeLimits (forJuce (limits->getMinimumWidth(), frame.getLeftAndRight(), true),
                                       forJuce (limits->getMinimumHeight(), frame.getTopAndBottom(), true),
                                       forJuce (limits->getMaximumWidth(), frame.getLeftAndRight(), false),
                                       forJuce (limits->getMaximumHeight(), frame.getTopAndBottom(), false));
    peer->setConstrainer (&windowManagerLimits);
    if (isResizable())
        windowplacement::offerSizeLimits (*peer, { limits->getMinimumWidth(), limits->getMinimumHeight() },
                                          { limits->getMaximumWidth(), limits->getMaximumHeight() });
    else
        windowplacement::offerSizeLimits (*peer, getLocalBounds(), getLocalBounds());
}

void StndlPluginFrameWnd::timerCallback()
{
    auto* peer = isOnDesktop() ? getPeer() : nullptr;
    if (peer == nullptr)
        return;
    // JUCE learns the frame from a property change as well, with no call to moved() or resized().
    const auto known = peer->getFrameSizeIfPresent();
    if ((known ? *known : juce::BorderSize<int>()) != limitsFrame || ! windowplacement::offersSizeLimits (*peer))
        updateWindowManagerLimits();
    // Once the frame is known the editor fits together with it, and a window placed for a larger
    // size moves in.
    if (const auto frame = windowplacement::frameAround (*peer); frame && frame != fittedFrame)
    {
        fittedFrame = frame;
        fitEditorInto (getAreaAround (getBounds(), placementAreas), *frame);
        keepFrameInside (*peer);
    }
    if (positionToRestore)
        placeWhereStored (*peer);
}

void StndlPluginFrameWnd::placeWhereStored (juce::ComponentPeer& peer)
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto shown = windowplacement::shownWindow (peer);
    // Once the frame is known, the title bar is kept inside the area too.
    auto target = *positionToRestore;
    if (const auto frame = windowplacement::frameAround (peer); frame && shown && shown->frame)
        target = getRestoredBounds (target.x, target.y, getWidth(), getHeight(), placementAreas, *frame).getPosition();
    // Framed with its frame, not its content, at the stored place, or where it was asked to go
    // before the target moved (the window's size changed): still this program's to place. A
    // request is repeated after the window manager had time to answer, as it can miss one that
    // comes while it frames the window.
    const auto ours = shown && shown->frame && (*shown->frame == *positionToRestore || shown->content == requestedPosition);
    const auto there = shown && shown->content == target;
    // Anywhere else once framed, the user or the window manager chose the place.
    const auto elsewhere = shown && shown->frame && ! ours && ! there;
    // Left alone only once JUCE knows the place and the frame as the window system has them: JUCE
    // moves the window again by itself (its first paint does) to the place it knows, and without
    // the frame it puts the frame there instead of the content.
    const auto settled = shown && getPosition() == shown->content
                      && (bool) peer.getFrameSizeIfPresent() == shown->frame.has_value();
    const auto done = (settled && (there || elsewhere)) || placementRequests >= maxPlacementRequests
                   || now - placementStartMs > placementGiveUpMs;
    if (done)
    {
        positionToRestore.reset();
        requestedPosition.reset();
        startTimer (limitsCheckMs);
    }
    else if (ours && shown->content != target && now - lastPlacementRequestMs >= placementAnswerMs)
    {
        windowplacement::requestContentPosition (peer, target);
        requestedPosition = target;
        lastPlacementRequestMs = now;
        ++placementRequests;
    }
}

void StndlPluginFrameWnd::keepFrameInside (juce::ComponentPeer& peer)
{
    // A window being placed already goes where its new size lets it.
    const auto shown = windowplacement::shownWindow (peer);
    const auto frame = windowplacement::frameAround (peer);
    if (positionToRestore || ! shown || ! shown->frame || ! frame)
        return;
    const auto inside = getRestoredBounds (shown->content.x, shown->content.y, getWidth(), getHeight(), placementAreas, *frame)
                            .getPosition();
    if (inside == shown->content)
        return;
    // Placed as a stored place is, from where it is now.
    positionToRestore = inside;
    requestedPosition = shown->content;
    placementRequests = 0;
    placementStartMs = juce::Time::getMillisecondCounter();
    lastPlacementRequestMs = 0;
    startTimer (placementCheckMs);
}

void StndlPluginFrameWnd::fitEditorInto (juce::Rectangle<int> area, juce::BorderSize<int> frame)
{
    auto* client = dynamic_cast<StndlPluginClientWnd*> (getContentComponent());
    auto* editor = client != nullptr ? client->getEditor() : nullptr;
    auto* limits = editor != nullptr ? editor->getConstrainer() : nullptr;
    if (limits == nullptr || area.isEmpty())
        return;

    const auto border = getContentComponentBorder();
    const auto room = juce::BorderSize<int> (frame.getTop() + border.getTop(), frame.getLeft() + border.getLeft(),
                                             frame.getBottom() + border.getBottom(), frame.getRight() + border.getRight())
                          .subtractedFrom (area);
    client->setEditorScale (getScaleToFit ({ limits->getMinimumWidth(), limits->getMinimumHeight() }, room));
    client->fitEditorWithin (room.getWidth(), room.getHeight());
}

juce::Rectangle<int> StndlPluginFrameWnd::getRestoredBounds (int x, int y, int width, int height,
                                                            const juce::Array<juce::Rectangle<int>>& userAreas,
                                                            juce::BorderSize<int> frame)
{
    if (userAreas.isEmpty())
        return { width, height };

    if (x == -100 || y == -100)
    {
        const auto& main = userAreas.getReference (0);
        return { main.getX() + main.getWidth() / 2 - width / 2, main.getY() + main.getHeight() / 2 - height / 2, width,
                 height };
    }

    // Values from a damaged file must not overflow the arithmetic below.
    constexpr int farAway = 1 << 24;
    const juce::Rectangle<int> stored (juce::jlimit (-farAway, farAway, x), juce::jlimit (-farAway, farAway, y), width,
                                       height);

    const auto area = getAreaAround (stored, userAreas);
    const auto outer = frame.addedTo (stored);
    return { juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - outer.getWidth()), outer.getX())
                 + frame.getLeft(),
             juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - outer.getHeight()), outer.getY())
                 + frame.getTop(),
             width, height };
}

juce::Rectangle<int> StndlPluginFrameWnd::getAreaAround (juce::Rectangle<int> bounds,
                                                         const juce::Array<juce::Rectangle<int>>& userAreas)
{
    if (userAreas.isEmpty())
        return {};

    const auto centre = bounds.getCentre();
    const auto overlap = [&bounds] (const juce::Rectangle<int>& area) {
        const auto common = area.getIntersection (bounds);
        return (juce::int64) common.getWidth() * common.getHeight();
    };
    const auto distance = [&centre] (const juce::Rectangle<int>& area) {
        const auto nearest = area.getConstrainedPoint (centre);
        const auto dx = (juce::int64) nearest.x - centre.x, dy = (juce::int64) nearest.y - centre.y;
        return dx * dx + dy * dy;
    };

    auto area = userAreas.getReference (0);
    for (const auto& candidate : userAreas)
        if (overlap (candidate) > overlap (area) || (overlap (area) == 0 && distance (candidate) < distance (area)))
            area = candidate;
    return area;
}

float StndlPluginFrameWnd::getScaleToFit (juce::Point<int> smallest, juce::Rectangle<int> room)
{
    if (room.isEmpty() || smallest.x <= 0 || smallest.y <= 0)
        return 1.0f;
    return juce::jmin (1.0f, (float) room.getWidth() / (float) smallest.x, (float) room.getHeight() / (float) smallest.y);
}

} // namespace cmn
