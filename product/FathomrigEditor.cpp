#include "FathomrigEditor.h"
#include "FathomrigCtrlPanel.h"
#include "cmn/meters/SpectrumPanel.h"

FathomrigEditor::FathomrigEditor (cmn::PluginProcessor& p)
    : cmn::PluginEditor (p)
{
    setResizable (true, true);
    setSize (1024, 600);
}

FathomrigEditor::~FathomrigEditor() = default;

juce::Component* FathomrigEditor::createContentPanel()
{
    // The input filled in blue under a thin line, the output as a wider yellow line only.
    auto* panel = new cmn::SpectrumPanel (processor, getRenderManager());
    panel->setCurveColour (juce::Colour (0xff3e82a6), true);
    panel->setCurveLineWidth (1.0f, true);
    panel->setCurveFillFlags (10, true);
    panel->setCurveColour (juce::Colour (0xffffcc02), false);
    panel->setCurveLineWidth (2.0f, false);
    panel->setCurveFillFlags (0, false);
    return panel;
}

cmn::PluginControlPanel* FathomrigEditor::createControlPanel() { return new FathomrigCtrlPanel (*this); }

juce::Rectangle<int> FathomrigEditor::getControlPanelArea() const
{
    auto area = cmn::PluginEditor::getControlPanelArea();
    auto* content = dynamic_cast<cmn::SpectrumPanel*> (getContentPanel());
    if (content == nullptr || content->getSpectrum() == nullptr)
        return area;
    const auto view = getLocalArea (content, content->getSpectrum()->getBounds());
    return area.withBottom (juce::jlimit (area.getY(), area.getBottom(), view.getBottom()));
}

void FathomrigEditor::resized()
{
    cmn::PluginEditor::resized();

    // The panel opens over the top of the spectrum: its captions go below that place, so that they
    // show until the user moves the panel.
    auto* content = dynamic_cast<cmn::SpectrumPanel*> (getContentPanel());
    if (content == nullptr || content->getSpectrum() == nullptr)
        return;
    auto* spectrum = content->getSpectrum();
    spectrum->setCaptionKeepOut (spectrum->getLocalArea (this, getDefaultControlPanelBounds()));
}
