#pragma once

#include "SpectrumComp.h"

namespace cmn
{

/** The editor's content panel of the spectrum: one SpectrumComp with its level labels on the left and
    its frequency labels below. */
class SpectrumPanel : public juce::Component
{
public:
    /** A text of the axes and where it goes, in the panel's coordinates. */
    struct Label
    {
        juce::String text;
        juce::Rectangle<int> area;
        juce::Justification justification { juce::Justification::centred };
    };

    SpectrumPanel (PluginProcessor& processor, juce::Render3DManager& manager);
    ~SpectrumPanel() override;

    SpectrumComp* getSpectrum() const noexcept { return spectrum.get(); }

    // The spectrum curves' styles; the level histories keep theirs.
    /** The line in the colour, the fill in the colour at three quarters. */
    void setCurveColour (juce::Colour colour, bool input);
    void setCurveFillColour (juce::Colour colour, bool input);
    void setCurveLineWidth (float width, bool input);
    void setCurveFillFlags (int fillFlags, bool input);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** "20 Hz" below 1 kHz, "1.3 kHz" above (rounded half up to one decimal). */
    static juce::String frequencyText (float frequency);
    /** The axis texts around a view at `viewBounds` with its plot area. */
    static juce::Array<Label> layoutLabels (juce::Rectangle<int> viewBounds, juce::Rectangle<int> plotArea,
                                            const juce::Array<SpectrumComp::LevelLabel>& levels,
                                            const std::vector<float>& bands, bool showSpectrum, bool hasAnyCurve);

private:
    template <typename Change>
    void changeStyle (bool input, Change&& change);

    PluginProcessor& processor;
    std::unique_ptr<SpectrumComp> spectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPanel)
};

} // namespace cmn
