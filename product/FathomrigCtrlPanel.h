#pragma once

#include "cmn/editor/ParamAttachment.h"
#include "cmn/editor/PluginControlPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The amplifier's front panel: the picture at 0.4 of its size with seven knobs on it and its power
    lamp lit while the amplifier is not bypassed. */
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

    /** The power lamp's lens on a panel of this size. */
    static juce::Rectangle<float> lampBounds (int width, int height);
    bool isLampLit() const noexcept { return lampLit; }

private:
    void paintLitLamp (juce::Graphics&) const;

    // Lit while the amplifier works, dark while it is bypassed.
    bool lampLit = true;
    std::unique_ptr<cmn::ParamAttachment> bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FathomrigCtrlPanel)
};
