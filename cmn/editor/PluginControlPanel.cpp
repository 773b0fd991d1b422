/*
 * Shows a background image scaled by a factor and places each control by its strip's relative
 * bounds. A drag moves the panel through the editor, measured on the screen; a right click, or a
 * long press on a touch device, shows the context action.
 */
#include "PluginControlPanel.h"
#include "BinResManager.h"
#include "PluginEditor.h"
#include "PluginLookAndFeel.h"

namespace cmn
{

bool isTouchDevice()
{
    // Read once on the first call, from the main mouse source, and kept for the rest of the
    // process.
    static const bool touch = juce::Desktop::getInstance().getMainMouseSource().isTouch();
    return touch;
}

PluginControlPanel::PluginControlPanel (PluginEditor& owner, float, float panelScale)
    : editor (owner),
      scale (panelScale)
{
    // The decoration is loaded only if the date test passes at construction.
    if (isSeasonalDate (juce::Time::getCurrentTime()))
        seasonalDecoration.reset (BinResManager::createSvgDrawable (decorationId));

    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    // Without a valid image, the size comes from imageWidth and imageHeight as they stood before.
    background = BinResManager::loadImage (backgroundId);
    if (background.isValid())
    {
        imageWidth = background.getWidth();
        imageHeight = background.getHeight();
    }
    // A 400 by 300 image at scale 1.5 gives a 600 by 450 panel.
    setSize (juce::roundToInt ((float) imageWidth * scale), juce::roundToInt ((float) imageHeight * scale));
}

PluginControlPanel::~PluginControlPanel() = default;

bool PluginControlPanel::isSeasonalDate (juce::Time date)
{
    // JUCE counts months from zero, so 11 is the year's last month.
    return date.getMonth() == 11 && date.getDayOfMonth() >= 21;
}

juce::Rectangle<int> PluginControlPanel::boundsOnPanel (const ControlImageStrip& strip, int width, int height)
{
    // Multiplies each fraction by the panel size and rounds outwards: relX 0.25 on a 400 px panel
    // gives x 100.
    return juce::Rectangle<double> (width * strip.relX, height * strip.relY, width * strip.relWidth,
                                    height * strip.relHeight)
        .getSmallestIntegerContainer();
}

void PluginControlPanel::paint (juce::Graphics& g)
{
    if (! background.isValid())
    {
        g.fillAll (PluginLookAndFeel::getInstance()->frameColour);
        return;
    }
    // Skips the stretch when nothing is to be drawn.
    if (! g.isClipEmpty())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void PluginControlPanel::resized()
{
    for (auto* control : controls)
    {
        // A control without a strip gets empty bounds.
        if (auto* strip = control->getImageStrip())
            control->setBounds (boundsOnPanel (*strip, getWidth(), getHeight()));
        else
            control->setBounds ({});
    }
}

void PluginControlPanel::mouseDown (const juce::MouseEvent& e)
{
    toFront (true);
    // The centre is taken in screen coordinates at the press, and every drag offset is added to
    // it.
    dragStartCentre = localPointToGlobal (getLocalBounds().getCentre());

    if (isTouchDevice())
        startTimer (longPressMs);
    else if (e.mods.isRightButtonDown())
        showContextAction();
}

void PluginControlPanel::mouseDrag (const juce::MouseEvent& e)
{
    // More than 5 px of finger travel cancels the long press.
    if (isTouchDevice() && juce::roundToInt (e.getDistanceFromDragStart()) > 5)
        stopTimer();

    // Right-button drags do not move the panel.
    if (e.mods.isRightButtonDown())
        return;

    // Measured on the screen, as the centre is: under a host's scale the panel still follows the mouse.
    editor.moveControlPanelTo (dragStartCentre + (e.getScreenPosition() - e.getMouseDownScreenPosition()));
}

void PluginControlPanel::mouseUp (const juce::MouseEvent&)
{
    if (! isTouchDevice())
        return;

    stopTimer();
    // Any popup menu still open is dismissed 250 ms after the finger lifts.
    juce::Timer::callAfterDelay (250, [] { juce::PopupMenu::dismissAllActiveMenus(); });
}

void PluginControlPanel::timerCallback()
{
    // Stopped first, so one long press fires only once.
    stopTimer();
    showContextAction();
}

} // namespace cmn
