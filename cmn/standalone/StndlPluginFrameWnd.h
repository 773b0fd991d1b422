#pragma once

#include "StndlPluginHolder.h"

#include <optional>

namespace cmn
{

/** The standalone program's one main window: owns the audio host and shows the processor's
    editor through its content, where the user left it last time. */
class StndlPluginFrameWnd : public juce::DocumentWindow,
                            private juce::Timer
{
public:
    StndlPluginFrameWnd (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                         const juce::String& preferredDefaultDeviceName,
                         const juce::Array<StndlPluginHolder::PluginInOuts>& channels);
    ~StndlPluginFrameWnd() override;

    void closeButtonPressed() override;
    virtual StndlPluginHolder* getPluginHolder();

    void moved() override;
    void resized() override;

    /** Offers the window manager the window's resize limits, which are the content's, with the
        frame around it added. Called whenever the limits or the frame change. */
    void updateWindowManagerLimits();

    /** Where a window's content of the given size goes: at the stored position (x, y), kept
        inside the user area of the display it lies on most (else the nearest display) together
        with the frame around it, title bar included, or, when either value is -100 (nothing
        stored), centred on the main display, userAreas[0]. */
    static juce::Rectangle<int> getRestoredBounds (int x, int y, int width, int height,
                                                   const juce::Array<juce::Rectangle<int>>& userAreas,
                                                   juce::BorderSize<int> frame = {});

private:
    /** Keeps the limits offered to the window manager in step with the frame JUCE knows, and
        places the window where it was. */
    void timerCallback() override;
    /** Until the window is shown where the stored position says, asks the window manager to move
        it there, a few times at most (a tiling window manager places windows itself). */
    void placeWhereStored (juce::ComponentPeer& peer);

    static constexpr int placementCheckMs = 50, limitsCheckMs = 250, placementAnswerMs = 1000,
                         maxPlacementRequests = 10;
    static constexpr juce::uint32 placementGiveUpMs = 60000;

    std::unique_ptr<StndlPluginHolder> pluginHolder;
    // JUCE takes the limits it offers the window manager as the frame's and subtracts the frame.
    juce::ComponentBoundsConstrainer windowManagerLimits;
    juce::BorderSize<int> limitsFrame;
    // Stored positions are the content's; the window manager places the frame there at first.
    std::optional<juce::Point<int>> positionToRestore;
    // The displays' areas less the window manager's panels, where the frame has to stay.
    juce::Array<juce::Rectangle<int>> placementAreas;
    juce::uint32 placementStartMs = 0, lastPlacementRequestMs = 0;
    int placementRequests = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginFrameWnd)
};

} // namespace cmn
