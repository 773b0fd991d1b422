/*
 * Paints the shared base of the parameter controls: the fixed strip frame when one is set and the
 * strip has an image, otherwise a plain fill.
 */
#include "ParamControlBase.h"

namespace cmn
{

ParamControlBase::ParamControlBase (PluginProcessor& processor, ControlImageStrip* strip)
    : owner (processor),
      imageStrip (strip)
{
    // Without a strip, paint always fills the whole area, so the control can be marked opaque.
    setOpaque (strip == nullptr);
}

ParamControlBase::~ParamControlBase() = default;

void ParamControlBase::paint (juce::Graphics& g)
{
    if (imageStrip != nullptr && imageStrip->image != nullptr && fixedFrame >= 0)
        imageStrip->draw (g, (unsigned int) fixedFrame, getLocalBounds().toFloat());
    else
        g.fillAll (juce::Colour (0xfff0e68c));
}

} // namespace cmn
