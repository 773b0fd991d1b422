/*
 * Draws a level fader with a bold name to the left of its slider. The text gets its share of the
 * width first, and the slider and the fader's geometry take the rest. The meter removes itself
 * from the render manager before it is destroyed.
 */
#include "VUMeter.h"

namespace cmn
{

VUMeter::VUMeter (juce::Render3DManager& manager, juce::Component* popupParent, juce::String nameToShow,
                  juce::Colour colourToUse)
    : LevelFader (manager),
      name (std::move (nameToShow)),
      colour (colourToUse)
{
    // The value popup shows while dragging and on hover, and a hover popup closes after 2000 ms.
    getVolumeSlider().setPopupDisplayEnabled (true, true, popupParent, 2000);
}

VUMeter::~VUMeter()
{
    // Before anything of this meter goes: no frame may draw it half destroyed.
    renderManager.removeRenderer (this);
}

// For example, a name 40 pixels wide in the bold font gets 50 pixels.
int VUMeter::getLabelWidth() const
{
    if (name.isEmpty())
        return 0;

    const auto textWidth = std::ceil (PluginLookAndFeel::getInstance()->boldFont.getStringWidthFloat (name));
    return juce::roundToInt (textWidth * 1.25f);
}

void VUMeter::resized()
{
    // jmin lets the slider keep at least zero width when the meter is narrower than its name.
    const auto label = juce::jmin (getWidth(), getLabelWidth());
    const auto sliderArea = getLocalBounds().withTrimmedLeft (label);

    getVolumeSlider().setBounds (sliderArea);
    // The fader is given the whole meter as its bounds and the slider's track as the bar area, so
    // the bar lines up with the slider.
    setGeometry ({ getLocalBounds().toFloat(), getTrackArea (sliderArea.toFloat()) });
}

void VUMeter::paint (juce::Graphics& g)
{
    // An empty name or a transparent colour draws nothing, and the fader's own drawing is
    // unaffected.
    if (name.isEmpty() || colour.isTransparent())
        return;

    g.setFont (PluginLookAndFeel::getInstance()->boldFont);
    g.setColour (colour);
    // Two pixels of padding on each side inside the label strip. The width is held at zero or more
    // for meters narrower than 4 pixels.
    g.drawText (name, juce::Rectangle<int> (2, 0, juce::jmax (juce::jmin (getWidth(), getLabelWidth()) - 4, 0), getHeight()),
                juce::Justification::centredRight, true);
}

} // namespace cmn
