/*
 * Draws a cross shape from the look-and-feel in title-bar button style, with colours that follow
 * the hover state, and returns to its normal state after each click.
 */
#include "DismissButton.h"
#include "PluginLookAndFeel.h"

namespace cmn
{

DismissButton::DismissButton()
    : juce::Button ("dismiss_btn"),
      cross (PluginLookAndFeel::createCrossShape())
{
}

void DismissButton::clicked()
{
    // Put back to normal so the button is not left drawn as down or hovered once its click has
    // been handled.
    setState (juce::Button::buttonNormal);
    repaint();
}

void DismissButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto* lf = PluginLookAndFeel::getInstance();
    PluginLookAndFeel::drawTitleBarButton (g, *this, cross, highlighted ? lf->frameButtonHoverColour : lf->frameColour,
                                           highlighted ? lf->textColour : lf->secondaryTextColour, down);
}

} // namespace cmn
