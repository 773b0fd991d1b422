/*
 * Binds a toggle button to one parameter found by id in the processor's tree. A
 * ButtonParamAttachment carries clicks to the parameter and its changes back to the toggle state,
 * and paintButton draws frame 0 or 1 of the strip.
 */
#include "ParamSwitch.h"
#include "cmn/processor/PluginProcessor.h"

namespace cmn
{

ParamSwitch::ParamSwitch (PluginProcessor& processor, juce::RangedAudioParameter& parameter, ControlImageStrip* strip)
    : ParamControlBase (processor, strip),
      button (std::make_unique<SwitchButton> (*this))
{
    addAndMakeVisible (*button);
    // With an id the tree does not know, the button only toggles on its own.
    if (auto* treeParameter = processor.parameters.getParameter (parameter.getParameterID()))
        attachment = std::make_unique<ButtonParamAttachment> (*treeParameter, *button, processor.parameters.undoManager);
}

ParamSwitch::~ParamSwitch()
{
    // The attachment listens to the button, so it goes first.
    attachment.reset();
    button.reset();
}

void ParamSwitch::resized() { button->setBounds (getLocalBounds()); }

ParamSwitch::SwitchButton& ParamSwitch::getButton() const noexcept { return *button; }

ParamSwitch::SwitchButton::SwitchButton (ParamSwitch& switchControl)
    : owner (switchControl)
{
}

void ParamSwitch::SwitchButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    auto* strip = owner.getImageStrip();
    // Without a strip image nothing is drawn.
    if (strip == nullptr || strip->image == nullptr)
        return;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (highlighted ? 230 : 255)));
    strip->draw (g, getToggleState() ? 1u : 0u, getLocalBounds().toFloat());
}

} // namespace cmn
