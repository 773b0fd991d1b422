#pragma once

#include "StndlPluginHolder.h"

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

    /** Where a window of the given size goes: at the stored position (x, y), kept inside the user
        area of the display it lies on most (else the nearest display), or, when either value is
        -100 (nothing stored), centred on the main display, userAreas[0]. */
    static juce::Rectangle<int> getRestoredBounds (int x, int y, int width, int height,
                                                   const juce::Array<juce::Rectangle<int>>& userAreas);

private:
    std::unique_ptr<StndlPluginHolder> pluginHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginFrameWnd)
};

} // namespace cmn
