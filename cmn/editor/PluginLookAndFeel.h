#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>

namespace cmn
{

/** The framework's one dark theme: its palette and fonts are what every view draws with.
    One process-wide instance is JUCE's default look-and-feel while an editor is open; single
    components that draw differently own an instance of a derived class. */
class PluginLookAndFeel : public juce::LookAndFeel_V4,
                          public juce::DeletedAtShutdown
{
public:
    PluginLookAndFeel();
    ~PluginLookAndFeel() override;

    /** The shared instance, created on first use; null only when asked from inside its own
        construction. */
    static PluginLookAndFeel* getInstance();

    const juce::Colour frameColour { 0xff17212b };
    const juce::Colour frameButtonHoverColour { 0xff2c3847 };
    const juce::Colour closeButtonHoverColour { 0xffe92539 };
    const juce::Colour windowColour { 0xff0e1621 };
    const juce::Colour panelColour { 0xff17212b };
    const juce::Colour headerColour { 0xff276899 };
    const juce::Colour outlineColour { 0xff484848 };
    const juce::Colour textColour { 0xfffcfcfc };
    const juce::Colour secondaryTextColour { 0xff708499 };
    const juce::Colour accentColour { 0xff6ab2f2 };
    const juce::Colour buttonColour { 0xff1d2a39 };
    const juce::Colour buttonHighlightColour { 0xff233446 };
    const juce::Colour buttonDownColour;
    const juce::Colour buttonTextColour;
    /** Item backgrounds by state: normal, selected, no reader, bar background. */
    const juce::Colour itemColours[4] { juce::Colour (0xff17212b), juce::Colour (0xff202b36),
                                        juce::Colour (0xff2b5278), juce::Colour (0xff17212b) };
    const juce::Font font { 16.0f, juce::Font::plain };
    const juce::Font boldFont;

    virtual int getItemHeight();
    virtual const juce::Colour& getButtonColour();
    virtual const juce::Colour& getButtonHighlightColour();
    virtual const juce::Colour& getButtonDownColour();
    virtual const juce::Colour& getButtonTextColour();

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    /** The system's typeface for the font, with the characters it has no glyph for (Chinese,
        Japanese or Korean in a Latin font) taken from the system font that fontconfig picks for them. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool highlighted, bool down) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // The parts of an alert box, shared with the in-editor message box.
    /** The width left of the text for an icon. */
    static constexpr int alertIconSpace = 90;
    /** The outlined panel over the bounds; the clip is left reduced to its inside, which is returned. */
    juce::Rectangle<int> drawAlertPanel (juce::Graphics&, juce::Rectangle<int> bounds) const;
    /** Where the icon goes: left of the text, its top level with the text's; smaller when buttons or
        extra components crowd the box. */
    static juce::Rectangle<int> getAlertIconArea (juce::Rectangle<int> inner, juce::Rectangle<int> textArea, bool crowded);
    /** The shape with the character cut out of it, fitted into the area. */
    static void drawAlertIcon (juce::Graphics&, juce::Path shape, const juce::String& character, juce::Colour colour,
                               juce::Rectangle<int> area);
    /** The laid-out text, past an icon of the given width. */
    void drawAlertText (juce::Graphics&, const juce::TextLayout&, juce::Rectangle<int> inner, int iconSpace);

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    int getSliderThumbRadius (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;

    /** JUCE's block meter, with its unlit blocks dark as empty slots on the dark theme. */
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    /** Paints a title-bar button: the background, then the symbol fitted into the middle of the
        button, dimmed while the button is disabled or pressed. */
    static void drawTitleBarButton (juce::Graphics&, juce::Button&, const juce::Path& symbol, juce::Colour background,
                                    juce::Colour symbolColour, bool down);
    /** The cross of the close and dismiss buttons, in a unit square. */
    static juce::Path createCrossShape();

    /** A slider that draws its thumb from an image says so, so that the thumb radius follows
        the image's proportions. */
    struct ImageThumbSlider
    {
        virtual ~ImageThumbSlider() = default;
        virtual const juce::Image& getThumbImage() const = 0;
    };

private:
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour) const;

    static std::atomic<PluginLookAndFeel*> instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLookAndFeel)
};

/** The singleton's font height, rounded, times a factor, rounded again. */
int scaledFontHeight (float factor);

/** The text on one line: line breaks become spaces, a run of them one space. */
juce::String singleLine (const juce::String& text);

/** The text on one line, shortened in the middle with an ellipsis until it fits the width in the font,
    so that both of its ends stay visible. */
juce::String shortenInTheMiddle (const juce::String& text, const juce::Font& font, float maxWidth);

/** The text with a no-break space before each word of up to three characters that ends a line or
    the text ("for it."), so that wrapping never leaves such a word alone on a line. */
juce::String keepShortEndsWhole (const juce::String& text);

} // namespace cmn
