/*
 * Draws the launchers' alert boxes in three steps. createAlertWindow builds JUCE's V4 window and
 * drops its accessibility handler. drawAlertBox paints the outline, the background, an optional
 * icon and the text. It asks the stateless static layoutAlertBox where the icon and text go, so
 * that placement can be computed without a window.
 */
#include "AppLookAndFeel.h"

namespace
{
constexpr float cornerSize = 4.0f;
constexpr int largestIconSize = 90;
constexpr int iconSpaceUsed = 40;
constexpr int textTop = 50;
} // namespace

AppLookAndFeel::AlertBoxLayout AppLookAndFeel::layoutAlertBox (juce::Rectangle<int> bounds,
                                                               juce::Rectangle<int> textArea, bool hasIcon,
                                                               bool hasExtrasOrManyButtons, int buttonHeight)
{
    // The icon's side is the box height plus 20, capped at 90: a 200-pixel box gives 90 and a
    // 40-pixel box gives 60. With extras or many buttons and a 20-pixel text area, the further cap
    // of 70 applies.
    auto iconSize = juce::jmin (bounds.getHeight() + 20, largestIconSize);
    if (hasExtrasOrManyButtons)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    AlertBoxLayout layout;
    if (hasIcon)
        layout.icon = { iconSize / 6, 2 * iconSize / 3, iconSize, iconSize };
    // With an icon the text starts 120 pixels right of the bounds' left edge and keeps the full
    // bounds width. Its height leaves room for the buttons plus 20 pixels.
    layout.text = { bounds.getX() + 3 * (hasIcon ? iconSpaceUsed : 0), textTop, bounds.getWidth(),
                    bounds.getHeight() - buttonHeight - 20 };
    return layout;
}

juce::AlertWindow* AppLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                      const juce::String& button1, const juce::String& button2,
                                                      const juce::String& button3, juce::MessageBoxIconType iconType,
                                                      int numButtons, juce::Component* associatedComponent)
{
    auto* window = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                      numButtons, associatedComponent);
    // The handler JUCE made while the window was built describes the layout before V4 moved the
    // buttons: drop it so that screen readers get one made for the finished window.
    window->invalidateAccessibilityHandler();
    return window;
}

void AppLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                   juce::TextLayout& textLayout)
{
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The outline is drawn on the full window before the clip shrinks to the inner bounds, so the
    // fill below cannot paint over it.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    const auto iconType = alert.getAlertType();
    const auto layout = layoutAlertBox (bounds, textArea, iconType != juce::MessageBoxIconType::NoIcon,
                                        alert.containsAnyExtraComponents() || alert.getNumButtons() > 2,
                                        getAlertWindowButtonHeight());

    // The layout leaves the icon empty exactly when the alert has no icon type, so this skips all
    // the icon drawing.
    if (! layout.icon.isEmpty())
    {
        const auto r = layout.icon.toFloat();
        juce::Path icon;
        char character;
        juce::Colour colour;

        if (iconType == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (r.getCentreX(), r.getY(), r.getRight(), r.getBottom(), r.getX(), r.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = juce::Colour (0x66ff2a00);
        }
        else
        {
            character = iconType == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (r);
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
        }

        juce::GlyphArrangement glyphs;
        // The glyph is made 90% of the icon's height and centred. Its outline is added to the same
        // path as the triangle or circle.
        glyphs.addFittedText ({ r.getHeight() * 0.9f, juce::Font::bold }, juce::String::charToString (character),
                              r.getX(), r.getY(), r.getWidth(), r.getHeight(), juce::Justification::centred, false);
        glyphs.createPath (icon);

        // With even-odd filling, the letter's area, lying inside the shape, is left unpainted and
        // shows as a cut-out.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, layout.text.toFloat());
}
