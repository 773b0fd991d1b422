#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{

class PluginEditor;

/** A panel with a close button that the editor keeps, hidden, along its right edge; while it is
    visible the content area gives up its width. */
class PluginRightPanel : public juce::Component
{
public:
    explicit PluginRightPanel (PluginEditor& editor);
    ~PluginRightPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::DrawableButton& getCloseButton() const noexcept { return *closeButton; }

private:
    std::unique_ptr<juce::DrawableButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRightPanel)
};

} // namespace cmn
