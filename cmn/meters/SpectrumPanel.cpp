/*
 * Lays out a spectrum view with its axis texts, drawing the level labels in a 24-pixel strip on
 * the left and the frequency labels in a 20-pixel strip below. resized gives the SpectrumComp
 * whatever those strips leave. paint asks layoutLabels where each text goes and draws it in the
 * panel's own pixels. The style setters all go through changeStyle, which reads the input or
 * output curve's style, changes one field and writes it back.
 */
#include "SpectrumPanel.h"

#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/processor/PluginProcessor.h"

#include <cmath>

namespace cmn
{

SpectrumPanel::SpectrumPanel (PluginProcessor& processorToShow, juce::Render3DManager& manager)
    : processor (processorToShow)
{
    // The panel owns the view; every method below checks it for null before use.
    spectrum = std::make_unique<SpectrumComp> (processor, manager);
    addAndMakeVisible (*spectrum);
    setOpaque (true);
    // Only a starting size; the editor may resize it later.
    setSize (250, 250);
}

SpectrumPanel::~SpectrumPanel() = default;

// Read, change and write back, so a setter changes one field and every other field of the curve's
// style stays as it was.
template <typename Change>
void SpectrumPanel::changeStyle (bool input, Change&& change)
{
    if (spectrum == nullptr)
        return;

    auto style = spectrum->getSpectrumStyle (input);
    change (style);
    spectrum->setSpectrumStyle (input, style);
}

void SpectrumPanel::setCurveColour (juce::Colour colour, bool input)
{
    changeStyle (input, [colour] (SpectrumComp::CurveStyle& s)
    {
        s.lineColour = colour;
        // 0xbf is 191 of 255, about three quarters opaque, so the fill stays a little lighter than
        // the line.
        s.fillColour = colour.withAlpha ((juce::uint8) 0xbf);
    });
}

void SpectrumPanel::setCurveFillColour (juce::Colour colour, bool input)
{
    changeStyle (input, [colour] (SpectrumComp::CurveStyle& s) { s.fillColour = colour; });
}

void SpectrumPanel::setCurveLineWidth (float width, bool input)
{
    changeStyle (input, [width] (SpectrumComp::CurveStyle& s) { s.lineWidth = width; });
}

void SpectrumPanel::setCurveFillFlags (int fillFlags, bool input)
{
    changeStyle (input, [fillFlags] (SpectrumComp::CurveStyle& s) { s.fillFlags = fillFlags; });
}

void SpectrumPanel::resized()
{
    if (spectrum == nullptr)
        return;

    // The strips are 24 pixels for the level labels, present only while a curve is drawn, and 20
    // pixels for the frequency labels, present only while the spectrum shows; jmin keeps them
    // within a tiny panel. For example, 250 by 250 with both strips puts the view at (24, 0, 226,
    // 230).
    const auto left = spectrum->hasAnyCurve ? juce::jmin (getWidth(), 24) : 0;
    const auto bottom = spectrum->showSpectrum ? juce::jmin (getHeight(), 20) : 0;
    spectrum->setBounds (left, 0, getWidth() - left, getHeight() - bottom);
}

void SpectrumPanel::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->panelColour);

    if (spectrum == nullptr)
        return;

    const auto view = spectrum->getBounds();
    g.setFont (PluginLookAndFeel::getInstance()->font.withHeight (14.0f));
    g.setColour (juce::Colours::silver);

    // Fitted: a text wider than its box ("+12" in 22 pixels) is squeezed rather than cut short.
    for (const auto& label : layoutLabels (view, spectrum->getPlotArea(), spectrum->getLevelLabels(),
                                           processor.bandFrequencies, spectrum->showSpectrum, spectrum->hasAnyCurve))
        g.drawFittedText (label.text, label.area, label.justification, 1);

    // A one-pixel rule at half opacity along the top of the frequency strip, directly under the
    // view.
    if (spectrum->showSpectrum && view.getWidth() > 0)
    {
        g.setColour (juce::Colours::silver.withAlpha ((juce::uint8) 0x80));
        g.fillRect (view.getX(), view.getBottom(), view.getWidth(), 1);
    }
}

juce::String SpectrumPanel::frequencyText (float frequency)
{
    // Below 1 kHz the value rounds to whole hertz, so 62.5 gives "63 Hz" and 999.6 gives "1000
    // Hz".
    if (frequency < 1000.0f)
        return juce::String ((int) std::floor (frequency + 0.5f)) + " Hz";

    // Rounded here: the C library prints 1.25 with one decimal as 1.2.
    return juce::String (std::floor (frequency / 100.0 + 0.5) / 10.0, 1) + " kHz";
}

juce::Array<SpectrumPanel::Label> SpectrumPanel::layoutLabels (juce::Rectangle<int> view, juce::Rectangle<int> plot,
                                                               const juce::Array<SpectrumComp::LevelLabel>& levels,
                                                               const std::vector<float>& bands, bool showSpectrum,
                                                               bool hasAnyCurve)
{
    juce::Array<Label> labels;
    // The plot area is relative to the view, so the view's position is added to bring it into
    // panel coordinates.
    const auto plotTop = view.getY() + plot.getY();
    const auto plotBottom = plotTop + plot.getHeight();

    if (hasAnyCurve)
    {
        for (const auto& level : levels)
        {
            // Only even dB values get a label, so the texts are spaced out; -3 is skipped as well,
            // because its remainder is -1.
            if (juce::roundToInt (level.db) % 2 != 0)
                continue;

            // The 14-pixel box is centred on the level's height and clamped into the plot. When
            // there is no frequency strip it is also lifted so that it ends at the plot's bottom
            // instead of running past it.
            auto top = juce::jlimit (plotTop, plotBottom, view.getY() + juce::roundToInt (level.y - 7.0f));
            if (! showSpectrum)
                top = juce::jmin (top, plotBottom - 14);

            // The box is 22 pixels wide and starts 24 pixels left of the view, inside the left
            // strip, which leaves 2 pixels before the plot.
            labels.add ({ level.text, { view.getX() - 24, top, 22, 14 }, juce::Justification::centredRight });
        }
    }

    if (showSpectrum)
    {
        // The last band gets no label.
        for (size_t i = 0; i + 1 < bands.size(); ++i)
        {
            // The 50-pixel box is centred on the band's position, that is, the normalised
            // frequency times the plot width, minus 25.
            const auto x = SpectrumComp::normaliseFrequency (bands[i]) * plot.getWidth() + view.getX() + plot.getX() - 25;
            // jmax keeps the first labels from starting left of the view, so none of them runs
            // into the level strip.
            labels.add ({ frequencyText (bands[i]), { juce::jmax (juce::roundToInt (x), view.getX()), view.getBottom(), 50, 14 },
                          juce::Justification::centred });
        }
    }

    return labels;
}

} // namespace cmn
