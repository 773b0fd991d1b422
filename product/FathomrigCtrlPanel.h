#pragma once

#include "cmn/editor/PluginControlPanel.h"

/** The amplifier's front panel: the picture at 0.4 of its size with seven knobs on it. */
class FathomrigCtrlPanel : public cmn::PluginControlPanel,
                          public juce::Slider::Listener
{
public:
    explicit FathomrigCtrlPanel (cmn::PluginEditor& editor);
    ~FathomrigCtrlPanel() override;

    void createControls() override;
    void showContextAction() override {}
    void paint (juce::Graphics&) override;

    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    /** Where a knob sits, as fractions of the panel, and how its film frame is shifted and sized. */
    struct KnobPlace
    {
        const char* parameterId;
        double x, y, width, height;
        int offsetX, offsetY, drawnWidth, drawnHeight;
    };
    static const KnobPlace knobPlaces[7];

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FathomrigCtrlPanel)
};
