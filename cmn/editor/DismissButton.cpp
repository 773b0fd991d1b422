#include "DismissButton.h"
#include "PluginLookAndFeel.h"

namespace cmn
{

DismissButton::DismissButton()
    : juce::Button ("dismiss_btn")
{
    cross.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.15f);
    cross.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.15f);
}

void DismissButton::clicked()
{
    setState (juce::Button::buttonNormal);
    repaint();
}

void DismissButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto* lf = PluginLookAndFeel::getInstance();
    g.fillAll (highlighted ? lf->frameButtonHoverColour : lf->frameColour);

    auto symbol = highlighted ? lf->textColour : lf->secondaryTextColour;
    if (! isEnabled() || down)
        symbol = symbol.withAlpha (inactiveAlpha);
    g.setColour (symbol);

    const auto h = (float) getHeight();
    const juce::Rectangle<float> square ((float) (getWidth() - getHeight()) / 2.0f + 0.3f * h, 0.3f * h, 0.4f * h, 0.4f * h);
    if (! g.isClipEmpty())
        g.fillPath (cross, cross.getTransformToScaleToFit (square, true));
}

} // namespace cmn
