#pragma once

#include "ParamRotaryKnob.h"

namespace cmn
{

/** The knob as a vertical slider: every press goes to the slider, also for a parameter of two
    steps, and it has a value bubble of its own kind. */
class ParamVertSlider : public ParamRotaryKnob
{
public:
    /** Takes the strip, which may be null. */
    ParamVertSlider (PluginProcessor& owner, juce::RangedAudioParameter& parameter, ControlImageStrip* strip);
    ~ParamVertSlider() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamVertSlider)
};

} // namespace cmn
