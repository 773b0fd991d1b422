#pragma once

#include "ParamAttachment.h"
#include "cmn/meters/VUMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>

namespace cmn
{

class PluginProcessor;

/** The strip along the editor's bottom: the input meter on the left and the output meter on the
    right, each with its level slider bound to the processor's level parameter, and the bypass
    switch between them. */
class PluginStatusBar : public juce::Component
{
public:
    /** A toggle button for such strips: its text, then a two-frame switch picture (off above, on below). */
    class StatusBarSwitch : public juce::ToggleButton
    {
    public:
        explicit StatusBarSwitch (const juce::String& buttonText);

        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        /** Null when the picture is missing or cannot be decoded: the button then looks like a plain toggle. */
        const juce::Image& getSwitchImage() const noexcept { return switchImage; }

    private:
        juce::Image switchImage;
        juce::Image frames[2]; // off, on: cut once, so that each keeps its texture

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBarSwitch)
    };

    class BypassSwitch : public StatusBarSwitch
    {
    public:
        BypassSwitch() : StatusBarSwitch ("Bypass:") {}
    };

    /** The meters attach to the processor's measurers; their value popups open in `editor`. */
    PluginStatusBar (PluginProcessor& processor, juce::Render3DManager& manager, juce::Component* editor);
    ~PluginStatusBar() override;

    /** Called at the end of resized with the area the built-in parts left free. */
    std::function<void (PluginStatusBar&, juce::Rectangle<int>&)> onLayoutRest;

    VUMeter& getInputMeter() noexcept { return *inputMeter; }
    VUMeter& getOutputMeter() noexcept { return *outputMeter; }
    BypassSwitch& getBypassSwitch() noexcept { return *bypassSwitch; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::unique_ptr<VUMeter> inputMeter, outputMeter;
    std::unique_ptr<BypassSwitch> bypassSwitch;
    // Destroyed before the controls they bind.
    juce::OwnedArray<SliderParamAttachment> attachments;
    std::unique_ptr<ButtonParamAttachment> bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStatusBar)
};

} // namespace cmn
