#pragma once

#include "LevelFader.h"

namespace cmn
{

/** A level fader with a name on its left, drawn over the bar colour, as the status bar shows its
    input and output meters. */
class VUMeter : public LevelFader
{
public:
    /** The slider's value popup opens inside `popupParent` (the editor), or on the desktop without one. */
    VUMeter (juce::Render3DManager& manager, juce::Component* popupParent, juce::String name, juce::Colour colour);
    ~VUMeter() override;

    /** Room for the name in the bold font, with a quarter of its width to spare; 0 without a name. */
    int getLabelWidth() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    const juce::String name;
    const juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeter)
};

} // namespace cmn
