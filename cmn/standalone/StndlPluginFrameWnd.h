#pragma once

#include "StndlPluginHolder.h"

#include <optional>

namespace cmn
{

/** The standalone program's one main window: owns the audio host and shows the processor's
    editor through its content, where the user left it last time. */
class StndlPluginFrameWnd : public juce::DocumentWindow
{
public:
    StndlPluginFrameWnd (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                         const juce::String& preferredDefaultDeviceName,
                         const juce::Array<StndlPluginHolder::PluginInOuts>& channels);
    ~StndlPluginFrameWnd() override;

    void closeButtonPressed() override;
    virtual StndlPluginHolder* getPluginHolder();

    using juce::DocumentWindow::addToDesktop;
    void addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo = nullptr) override;
    void moved() override;
    void resized() override;

    /** Offers the window manager the window's resize limits, which are the content's, with the
        frame around it added. Called whenever the limits or the frame change. */
    void updateWindowManagerLimits();

    /** Where a window of the given size goes: at the stored position (x, y), kept inside the user
        area of the display it lies on most (else the nearest display), or, when either value is
        -100 (nothing stored), centred on the main display, userAreas[0]. */
    static juce::Rectangle<int> getRestoredBounds (int x, int y, int width, int height,
                                                   const juce::Array<juce::Rectangle<int>>& userAreas);

private:
    /** Once the window manager has framed the window, moves it where the stored position says. */
    void restorePositionOnceFramed();

    std::unique_ptr<StndlPluginHolder> pluginHolder;
    // JUCE takes the limits it offers the window manager as the frame's and subtracts the frame.
    juce::ComponentBoundsConstrainer windowManagerLimits;
    // Stored positions are the content's; the window manager places the frame there at first.
    std::optional<juce::Point<int>> positionToRestore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginFrameWnd)
};

} // namespace cmn
