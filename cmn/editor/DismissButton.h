#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

/** The small cross that closes an in-editor dialog or the promo bar. */
class DismissButton : public juce::Button
{
public:
    DismissButton();

    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const juce::Path cross;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DismissButton)
};

} // namespace cmn
