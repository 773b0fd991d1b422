/*
 * Builds a panel whose close button, made from a binary resource, only hides it. It paints the
 * theme's panel colour and keeps the button in its top-right corner.
 */
#include "PluginRightPanel.h"
#include "BinResManager.h"
#include "PluginLookAndFeel.h"

namespace cmn
{

PluginRightPanel::PluginRightPanel (PluginEditor&)
    : closeButton (BinResManager::createDrawableButton (64012, 1.0f))
{
    setOpaque (true);
    closeButton->onClick = [this] { setVisible (false); };
    addAndMakeVisible (*closeButton);
    setSize (250, 250);
}

PluginRightPanel::~PluginRightPanel() = default;

void PluginRightPanel::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->panelColour);
}

void PluginRightPanel::resized()
{
    const auto titleHeight = juce::jmin (getHeight(), 30);
    // The title height is never above 30, so the margin always comes out 0 and the 26-pixel button
    // sits 2 pixels in from the top and right edges.
    const auto margin = juce::jlimit (0, 4, (titleHeight - 30) / 2);
    closeButton->setEdgeIndent (7);
    closeButton->setBounds (getWidth() - margin - 28, margin + 2, 26, 26);
}

} // namespace cmn
