#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The launchers' look-and-feel: JUCE's dark V4 scheme, with the warning box's window rebuilt for
    accessibility after its layout and its icon drawn smaller, lower and further right. */
class AppLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AppLookAndFeel() = default;

    /** Where the box's icon and text go, in the window's coordinates. */
    struct AlertBoxLayout
    {
        juce::Rectangle<int> icon; ///< empty for a box without icon
        juce::Rectangle<int> text;
    };

    /** Places the icon and text of an alert box whose inner bounds (the window less its 1-pixel
        outline) are given. With extra components or more than two buttons the icon is limited to
        the text area's height plus 50, so that it never crowds a short text. */
    static AlertBoxLayout layoutAlertBox (juce::Rectangle<int> bounds, juce::Rectangle<int> textArea,
                                          bool hasIcon, bool hasExtrasOrManyButtons, int buttonHeight);

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppLookAndFeel)
};
