#pragma once

#include "ControlImageStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{

class PluginProcessor;

/** The common part of the controls that bind one parameter to a place on the control panel: the
    processor and, optionally, the film strip the control draws from. */
class ParamControlBase : public juce::Component
{
public:
    /** Takes the strip, which may be null. */
    ParamControlBase (PluginProcessor& owner, ControlImageStrip* strip);
    ~ParamControlBase() override;

    /** A fixed frame of the strip, or a plain fill without one. */
    void paint (juce::Graphics& g) override;

    ControlImageStrip* getImageStrip() const noexcept { return imageStrip.get(); }

    PluginProcessor& owner;
    const std::unique_ptr<ControlImageStrip> imageStrip;
    /** The frame paint draws; -1 for none. */
    int fixedFrame = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamControlBase)
};

} // namespace cmn
