#include "StndlPluginFrameWnd.h"
#include "StndlPluginClientWnd.h"

#include "cmn/editor/PluginLookAndFeel.h"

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
    juce::Array<juce::Rectangle<int>> userAreas;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* main = displays.getPrimaryDisplay())
        userAreas.add (main->userArea);
    for (const auto& display : displays.displays)
        if (! display.isMain)
            userAreas.add (display.userArea);

    const auto bounds = getRestoredBounds (x, y, getWidth(), getHeight(), userAreas);
    if (auto* boundsConstrainer = getConstrainer())
        boundsConstrainer->setBoundsForComponent (this, bounds, false, false, false, false);
    else
        setBounds (bounds);
    if (x != -100 && y != -100)
        positionToRestore = getPosition();

    if (auto* editor = pluginHolder->processor->getActiveEditor())
        setResizable (editor->isResizable(), false);

    addToDesktop();
}

StndlPluginFrameWnd::~StndlPluginFrameWnd()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    if (auto* settings = pluginHolder->settings)
    {
        settings->setValue ("posX", getX());
        settings->setValue ("posY", getY());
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

void StndlPluginFrameWnd::addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo)
{
    juce::DocumentWindow::addToDesktop (windowStyleFlags, nativeWindowToAttachTo);
    updateWindowManagerLimits();
}

void StndlPluginFrameWnd::moved()
{
    juce::DocumentWindow::moved();
    updateWindowManagerLimits();
    restorePositionOnceFramed();
}

void StndlPluginFrameWnd::resized()
{
    juce::DocumentWindow::resized();
    updateWindowManagerLimits();
    restorePositionOnceFramed();
}

void StndlPluginFrameWnd::updateWindowManagerLimits()
{
    auto* peer = isOnDesktop() ? getPeer() : nullptr;
    auto* limits = getConstrainer();
    if (peer == nullptr || limits == nullptr)
        return;
    const auto known = peer->getFrameSizeIfPresent();
    const auto frame = known ? *known : juce::BorderSize<int>();
    windowManagerLimits.setSizeLimits (limits->getMinimumWidth() + frame.getLeftAndRight(),
                                       limits->getMinimumHeight() + frame.getTopAndBottom(),
                                       limits->getMaximumWidth() + frame.getLeftAndRight(),
                                       limits->getMaximumHeight() + frame.getTopAndBottom());
    peer->setConstrainer (&windowManagerLimits);
}

void StndlPluginFrameWnd::restorePositionOnceFramed()
{
    auto* peer = isOnDesktop() ? getPeer() : nullptr;
    if (! positionToRestore || peer == nullptr || ! peer->getFrameSizeIfPresent())
        return;
    // JUCE places the frame around the content from now on.
    const auto position = *positionToRestore;
    positionToRestore.reset();
    setTopLeftPosition (position);
}

juce::Rectangle<int> StndlPluginFrameWnd::getRestoredBounds (int x, int y, int width, int height,
                                                            const juce::Array<juce::Rectangle<int>>& userAreas)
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
    const auto centre = stored.getCentre();
    const auto overlap = [&stored] (const juce::Rectangle<int>& area) {
        const auto common = area.getIntersection (stored);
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

    return { juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - width), stored.getX()),
             juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - height), stored.getY()), width,
             height };
}

} // namespace cmn
