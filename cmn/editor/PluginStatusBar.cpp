/*
 * Builds the editor's bottom strip from two VU meters and a bypass switch. Each meter's volume
 * slider and the switch are bound to processor parameters through attachment objects that record
 * changes in the parameter tree's undo manager. The switch paints its label, then one half of a
 * stacked two-frame picture chosen by the toggle state. It falls back to the look-and-feel toggle
 * when the picture fails to load. resized lays the parts out from the strip's height and hands the
 * leftover area to onLayoutRest.
 */
#include "PluginStatusBar.h"

#include "BinResManager.h"
#include "PluginLookAndFeel.h"
#include "cmn/processor/PluginProcessor.h"

namespace cmn
{

namespace
{
constexpr int switchImageId = 64013;
constexpr juce::uint32 inputColour = 0xff3e82a6, outputColour = 0xffffcc02;
} // namespace

//==============================================================================
PluginStatusBar::StatusBarSwitch::StatusBarSwitch (const juce::String& buttonText)
    : juce::ToggleButton (buttonText),
      switchImage (BinResManager::loadImage (switchImageId))
{
    // The frames stay null when the picture fails to load, and paintButton checks the same
    // validity before using them.
    if (switchImage.isValid())
    {
        // The top half is the off frame and the bottom half the on frame; with an odd height the
        // last pixel row is in neither, e.g. 41 rows give two 20-row frames.
        const auto half = switchImage.getHeight() / 2;
        frames[0] = switchImage.getClippedImage ({ 0, 0, switchImage.getWidth(), half });
        frames[1] = switchImage.getClippedImage ({ 0, half, switchImage.getWidth(), half });
    }
}

void PluginStatusBar::StatusBarSwitch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (! switchImage.isValid())
    {
        getLookAndFeel().drawToggleButton (g, *this, highlighted, down);
        return;
    }

    const auto& lf = *PluginLookAndFeel::getInstance();
    const auto w = getWidth(), h = getHeight();
    // The picture starts a quarter past the label's rounded-up width: a 31.2-pixel label becomes
    // 32, then 40.
    const auto textWidth = juce::roundToInt (1.25f * std::ceil (lf.font.getStringWidthFloat (getButtonText())));

    g.setColour (lf.textColour);
    g.setFont (lf.font);
    // isEnabled is false when any parent is disabled too.
    if (! isEnabled())
        g.setOpacity (0.5f);

    // The text gets a 2-pixel inset on each side and at most 10 lines over the full width; the
    // picture is drawn afterwards, over any text that reaches it.
    g.drawFittedText (getButtonText(), { 2, 0, juce::jmax (0, juce::jmax (0, w - 2) - 2), h },
                      juce::Justification::centredLeft, 10);

    // For w 100, h 20 and textWidth 40 this gives a 36 by 14 area at (42, 4): never wider than
    // twice the height less 4, and never negative.
    const juce::Rectangle<float> target ((float) textWidth + 2.0f, 4.0f,
                                         (float) juce::jmax (0, juce::jmin (w - textWidth, 2 * h) - 4),
                                         (float) juce::jmax (0, h - 6));

    if (! g.isClipEmpty())
        g.drawImage (frames[getToggleState() ? 1 : 0], target, juce::RectanglePlacement::stretchToFit);

    // Restores full opacity after the disabled case dimmed it.
    g.setOpacity (1.0f);
}

//==============================================================================
PluginStatusBar::PluginStatusBar (PluginProcessor& processor, juce::Render3DManager& manager, juce::Component* editor)
{
    inputMeter = std::make_unique<VUMeter> (manager, editor, "INP", juce::Colour (inputColour));
    inputMeter->setMeasurer (processor.inputMeasurer);
    // Both measure blocks of the host's channels, as many as the larger bus has.
    const auto channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    inputMeter->setNumChannelsBeforeAudio (channels);
    addAndMakeVisible (*inputMeter);

    outputMeter = std::make_unique<VUMeter> (manager, editor, "OUT", juce::Colour (outputColour));
    outputMeter->setMeasurer (processor.outputMeasurer);
    outputMeter->setNumChannelsBeforeAudio (channels);
    addAndMakeVisible (*outputMeter);

    auto& tree = processor.parameters;
    attachments.add (new SliderParamAttachment (*tree.getParameter ("in_level"), inputMeter->getVolumeSlider(), tree.undoManager));
    attachments.add (new SliderParamAttachment (*tree.getParameter ("out_level"), outputMeter->getVolumeSlider(), tree.undoManager));

    bypassSwitch = std::make_unique<BypassSwitch>();
    addAndMakeVisible (*bypassSwitch);
    bypassAttachment = std::make_unique<ButtonParamAttachment> (*tree.getParameter ("bypass"), *bypassSwitch, tree.undoManager);

    // Opaque holds because paint fills the whole bounds.
    setOpaque (true);
}

PluginStatusBar::~PluginStatusBar() = default;

void PluginStatusBar::resized()
{
    const auto h = getHeight();
    auto area = getLocalBounds();

    // Left empty: the editor's resize corner sits there.
    area.removeFromRight (juce::jmin (area.getWidth(), h));

    // At height 24 and width 600, 24 pixels are cut on the right first, then each meter takes 144
    // (six heights), leaving 288 in the middle.
    inputMeter->setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), 6 * h)));
    outputMeter->setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 6 * h)));

    if (bypassSwitch != nullptr)
    {
        // A gap one height wide comes first, then the switch gets three times its label's
        // rounded-up width, capped by what is left.
        area.removeFromLeft (juce::jmin (area.getWidth(), h));
        const auto textWidth = PluginLookAndFeel::getInstance()->font.getStringWidthFloat (bypassSwitch->getButtonText());
        bypassSwitch->setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), 3 * (int) std::ceil (textWidth))));
    }

    // Whatever the meters, gap and switch did not take is passed by reference, so the callback can
    // place further parts in it.
    if (onLayoutRest != nullptr)
        onLayoutRest (*this, area);
}

void PluginStatusBar::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->itemColours[3]);
}

} // namespace cmn
