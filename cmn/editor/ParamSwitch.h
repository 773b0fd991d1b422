#pragma once

#include "ParamAttachment.h"
#include "ParamControlBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{

/** A two-state button bound to one parameter, drawn from the first two frames of its strip. */
class ParamSwitch : public ParamControlBase
{
public:
    class SwitchButton;

    /** Takes the strip, which may be null. */
    ParamSwitch (PluginProcessor& owner, juce::RangedAudioParameter& parameter, ControlImageStrip* strip);
    ~ParamSwitch() override;

    void resized() override;
    void paint (juce::Graphics&) override {}

    SwitchButton& getButton() const noexcept;

private:
    std::unique_ptr<SwitchButton> button;
    std::unique_ptr<ButtonParamAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSwitch)
};

class ParamSwitch::SwitchButton : public juce::ToggleButton
{
public:
    explicit SwitchButton (ParamSwitch& owner);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    ParamSwitch& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
};

} // namespace cmn
