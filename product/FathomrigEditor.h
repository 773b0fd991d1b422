#pragma once

#include "cmn/editor/PluginEditor.h"

/** The product's editor: the framework's editor with the spectrum view of the input and the output
    and the amplifier's control panel over it. */
class FathomrigEditor : public cmn::PluginEditor
{
public:
    explicit FathomrigEditor (cmn::PluginProcessor& processor);
    ~FathomrigEditor() override;

    juce::Component* createContentPanel() override;
    cmn::PluginControlPanel* createControlPanel() override;
    void resized() override;
    /** The content area above the frequency labels, which the panel never covers. */
    juce::Rectangle<int> getControlPanelArea() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FathomrigEditor)
};
