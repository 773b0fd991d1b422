/*
 * Builds the knob as a vertical slider with toggling off and its own bubble slot, so its bubble
 * never closes a knob's.
 */
#include "ParamVertSlider.h"

namespace cmn
{

namespace
{
std::unique_ptr<ParamRotaryKnob::PopupDisplayComponent> sliderPopup;
} // namespace

ParamVertSlider::ParamVertSlider (PluginProcessor& processor, juce::RangedAudioParameter& parameter,
                                  ControlImageStrip* strip)
    : ParamRotaryKnob (processor, parameter, strip, juce::Slider::LinearVertical, false, sliderPopup)
{
}

ParamVertSlider::~ParamVertSlider() = default;

} // namespace cmn
