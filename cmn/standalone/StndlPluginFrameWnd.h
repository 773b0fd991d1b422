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

    /** The user area that a window's bounds lie on most, else the nearest one; userAreas[0] when
        none is nearer. Empty without areas. */
    static juce::Rectangle<int> getAreaAround (juce::Rectangle<int> bounds, const juce::Array<juce::Rectangle<int>>& userAreas);

    /** The largest scale, at most 1, at which content of the smallest size fits the room (an empty
        room: no screen known, 1). */
    static float getScaleToFit (juce::Point<int> smallest, juce::Rectangle<int> room);

private:
    /** Keeps the limits offered to the window manager in step with the frame JUCE knows, fits the
        editor to the screen with the frame once it is known, and places the window where it was. */
    void timerCallback() override;
    /** Until the window is shown where the stored position says, asks the window manager to move
        it there, a few times at most (a tiling window manager places windows itself). */
    void placeWhereStored (juce::ComponentPeer& peer);
    /** Shows the editor at a smaller scale where its smallest size does not fit the area with the
        frame around it, and brings a larger size down to the room there is. */
    void fitEditorInto (juce::Rectangle<int> area, juce::BorderSize<int> frame);
    /** Moves a framed window whose frame reaches out of its area back inside. */
    void keepFrameInside (juce::ComponentPeer& peer);

    static constexpr int placementCheckMs = 50, limitsCheckMs = 250, placementAnswerMs = 1000,
                         maxPlacementRequests = 10;
    static constexpr juce::uint32 placementGiveUpMs = 60000;

    std::unique_ptr<StndlPluginHolder> pluginHolder;
    // JUCE takes the limits it offers the window manager as the frame's and subtracts the frame.
    juce::ComponentBoundsConstrainer windowManagerLimits;
    juce::BorderSize<int> limitsFrame;
    // The frame that the editor was last fitted with, once the window manager has said.
    std::optional<juce::BorderSize<int>> fittedFrame;
    // Stored positions are the content's; the window manager places the frame there at first.
    std::optional<juce::Point<int>> positionToRestore;
    // Where the content was last asked to go while it is being placed there.
    std::optional<juce::Point<int>> requestedPosition;
    // The displays' areas less the window manager's panels, where the frame has to stay.
    juce::Array<juce::Rectangle<int>> placementAreas;
    juce::uint32 placementStartMs = 0, lastPlacementRequestMs = 0;
    int placementRequests = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginFrameWnd)
};

} // namespace cmn
