/*
 * Gives the editor's default content panel a starting size of 250 by 250 and paints it as one
 * opaque fill in the shared theme's panel colour.
 */
#include "PluginPanel.h"
#include "PluginLookAndFeel.h"

namespace cmn
{

PluginPanel::PluginPanel (PluginEditor& owner)
    : editor (owner)
{
    setOpaque (true);
    setSize (250, 250);
}

PluginPanel::~PluginPanel() = default;

bool PluginPanel::initialisePanel() { return true; }

void PluginPanel::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->panelColour);
}

void PluginPanel::resized() {}

} // namespace cmn
