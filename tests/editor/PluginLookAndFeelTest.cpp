/*
 * Exercises the plugin's shared look-and-feel and the editor helpers that lean on it, by rendering
 * real JUCE components into images and checking pixels, sizes and strings. Most tests fetch the
 * one instance from PluginLookAndFeel::getInstance(), so colours set on it are seen by every test
 * until JUCE's DeletedAtShutdown objects are deleted. Rendering goes through snapshot() or direct
 * paint calls into cleared ARGB images, so any pixel a component leaves unpainted reads as fully
 * transparent. Colour checks are relative to the palette fields of that instance rather than to
 * fixed values, except where a test pins the palette itself.
 */
#include "cmn/editor/DismissButton.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>
#include <cmath>

// Declared here so a test can build the real processor and ask it for its editor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using cmn::PluginLookAndFeel;

// Set on the shared instance so a later getInstance() can show whether it returned the same object
// or a fresh one.
constexpr int markerColourId = 0x7f0f0001;

// Renders the component and its children into a transparent image of its own size; passing false
// keeps the component's alpha level in effect.
juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}
} // namespace

// getInstance() keeps returning one object, and destroying a separately constructed
// PluginLookAndFeel does not replace or clear it; only deleting the DeletedAtShutdown objects
// does.
TEST (PluginLookAndFeel, OneInstanceUntilJuceShutdownThenANewOne)
{
    auto* first = PluginLookAndFeel::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (PluginLookAndFeel::getInstance(), first);
    first->setColour (markerColourId, juce::Colours::red);

    {
        // A component's own look-and-feel going away leaves the shared one in place.
        PluginLookAndFeel derived;
    }
    EXPECT_EQ (PluginLookAndFeel::getInstance(), first);
    EXPECT_TRUE (PluginLookAndFeel::getInstance()->isColourSpecified (markerColourId));

    // Deletes every DeletedAtShutdown object, the shared look-and-feel included, so the next
    // getInstance() builds a new one without the marker colour; later tests then work on that new
    // instance.
    juce::DeletedAtShutdown::deleteAll();
    auto* renewed = PluginLookAndFeel::getInstance();
    ASSERT_NE (renewed, nullptr);
    EXPECT_FALSE (renewed->isColourSpecified (markerColourId));
}

// Pins the palette and metrics: list items, alert buttons and scaledFontHeight (1.8f) all come to
// 29 pixels.
TEST (PluginLookAndFeel, PaletteAndMetrics)
{
    auto* lf = PluginLookAndFeel::getInstance();
    EXPECT_EQ (lf->buttonDownColour, juce::Colour (0xff192532));
    EXPECT_EQ (lf->buttonTextColour, juce::Colour (0xbffcfcfc));
    EXPECT_EQ (lf->getItemHeight(), 29);
    EXPECT_EQ (lf->getAlertWindowButtonHeight(), 29);
    EXPECT_EQ (cmn::scaledFontHeight (1.8f), 29);
    EXPECT_TRUE (lf->boldFont.isBold());
    EXPECT_EQ (lf->findColour (juce::ComboBox::backgroundColourId), lf->windowColour);

    // Items are 1.5 font heights high, not JUCE's 1.3.
    int w = 0, h = 0;
    const auto menuFont = lf->getPopupMenuFont();
    // With no standard height given (0), the height comes from the menu font and the width is the
    // text width plus the height once on each side.
    lf->getIdealPopupMenuItemSize ("Reset to defaults", false, 0, w, h);
    EXPECT_EQ (h, juce::roundToInt (menuFont.getHeight() * 1.5f));
    EXPECT_EQ (w, menuFont.getStringWidth ("Reset to defaults") + 2 * h);
    // A non-zero standard item height replaces the font-derived height as given.
    lf->getIdealPopupMenuItemSize ("Reset to defaults", false, 30, w, h);
    EXPECT_EQ (h, 30);
    // A separator has a fixed 50 by 10 size whatever the text.
    lf->getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 10);
}

// A transparent button paints nothing at its centre unless toggled on; an opaque one fills with
// buttonColour when off.
TEST (PluginLookAndFeel, DrawableButtonBackgroundFollowsOpacityAndState)
{
    auto* lf = PluginLookAndFeel::getInstance();
    juce::DrawableButton button ("b", juce::DrawableButton::ImageFitted);
    button.setLookAndFeel (lf);
    button.setSize (32, 32);

    button.setOpaque (false);
    EXPECT_EQ (snapshot (button).getPixelAt (16, 16).getAlpha(), 0);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (snapshot (button).getPixelAt (16, 16), lf->buttonDownColour);

    button.setToggleState (false, juce::dontSendNotification);
    button.setOpaque (true);
    EXPECT_EQ (snapshot (button).getPixelAt (16, 16), lf->buttonColour);
    // Clears the button's look-and-feel before it is destroyed at the end of the test.
    button.setLookAndFeel (nullptr);
}

// The same close button is put in a window using this look-and-feel and in one using a plain
// LookAndFeel_V4; its background follows the window's, not the look-and-feel that created it.
TEST (PluginLookAndFeel, DocumentWindowButtonsUseTheirWindowsPalette)
{
    auto* lf = PluginLookAndFeel::getInstance();
    juce::LookAndFeel_V4 plain;
    for (auto* windowLookAndFeel : { static_cast<juce::LookAndFeel*> (lf), static_cast<juce::LookAndFeel*> (&plain) })
    {
        juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
        window.setLookAndFeel (windowLookAndFeel);
        std::unique_ptr<juce::Button> close (lf->createDocumentWindowButton (juce::DocumentWindow::closeButton));
        ASSERT_NE (close, nullptr);
        EXPECT_EQ (close->getName(), "close");
        // Calls Component's own version so the button becomes a direct child of the window itself.
        window.Component::addAndMakeVisible (*close);
        close->setSize (30, 20);
        EXPECT_EQ (snapshot (*close).getPixelAt (1, 1),
                   windowLookAndFeel == lf ? lf->frameColour : juce::Colour (0xff808080));
        window.removeChildComponent (close.get());
        window.setLookAndFeel (nullptr);
    }
    // A button kind outside the ones the look-and-feel makes yields no button.
    EXPECT_EQ (std::unique_ptr<juce::Button> (lf->createDocumentWindowButton (8)), nullptr);
}

TEST (DismissButton, CrossIsDimmedWhenPressedOrDisabledAndBrightUnderTheMouse)
{
    auto* lf = PluginLookAndFeel::getInstance();
    cmn::DismissButton button;
    button.setSize (40, 22);
    EXPECT_EQ (button.getName(), "dismiss_btn");

    // Calls paintButton directly so the highlighted and pressed states can be chosen without mouse
    // events.
    const auto paint = [&] (bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 40, 22, true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    };
    // Compares colour channels only, each within 2, to allow for antialiased strokes and blending.
    const auto expectColour = [] (juce::Colour actual, juce::Colour expected)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << actual.toString();
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << actual.toString();
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << actual.toString();
    };
    // The dimmed cross is the secondary text colour at alpha 153, which is 60 % of 255, laid over
    // the frame colour.
    const auto dimmed = lf->frameColour.overlaidWith (lf->secondaryTextColour.withAlpha ((juce::uint8) 153));

    // (20, 11) is the crossing of the two strokes; (1, 1) is background.
    expectColour (paint (false, false).getPixelAt (1, 1), lf->frameColour);
    expectColour (paint (false, false).getPixelAt (20, 11), lf->secondaryTextColour);
    expectColour (paint (false, true).getPixelAt (20, 11), dimmed);
    expectColour (paint (true, false).getPixelAt (1, 1), lf->frameButtonHoverColour);
    expectColour (paint (true, false).getPixelAt (20, 11), lf->textColour);
    // Disabled looks the same as pressed: the dimmed cross.
    button.setEnabled (false);
    expectColour (paint (false, false).getPixelAt (20, 11), dimmed);
}

// A combo box inside the editor, even through an intermediate panel, gets a popup parented to the
// editor; one with no parent gets no parent component.
TEST (PluginLookAndFeel, ComboBoxPopupOpensInsideThePluginEditor)
{
    auto* lf = PluginLookAndFeel::getInstance();
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    juce::Component panel;
    juce::ComboBox inside, outside;
    juce::Label label;
    editor->addAndMakeVisible (panel);
    panel.addAndMakeVisible (inside);

    EXPECT_EQ (lf->getOptionsForComboBoxPopupMenu (inside, label).getParentComponent(), editor.get());
    EXPECT_EQ (lf->getOptionsForComboBoxPopupMenu (outside, label).getParentComponent(), nullptr);
    // Detaches the panel from the editor before the locals are destroyed.
    editor->removeChildComponent (&panel);
}

TEST (PluginLookAndFeel, AlertTextStartsPastTheIcon)
{
    auto* lf = PluginLookAndFeel::getInstance();
    // Returns the x of the leftmost near-white pixel in rows 30 to 59, or -1 if there is none;
    // scanning x in the outer loop makes the first hit the leftmost column.
    const auto leftmostTextPixel = [lf] (juce::MessageBoxIconType icon)
    {
        // The window has no title or message of its own; only the layout passed to drawAlertBox
        // carries text.
        juce::AlertWindow alert ("", "", icon);
        alert.setLookAndFeel (lf);
        alert.setSize (400, 200);
        juce::AttributedString text;
        text.append ("Preset saved", lf->font, juce::Colours::white);
        juce::TextLayout layout;
        layout.createLayout (text, 300.0f);

        juce::Image image (juce::Image::ARGB, 400, 200, true);
        juce::Graphics g (image);
        // The text area starts at x = 0, so any shift of the text comes from the look-and-feel
        // making room for the icon.
        lf->drawAlertBox (g, alert, { 0, 0, 300, 100 }, layout);
        alert.setLookAndFeel (nullptr);
        // The text is the only near-white ink; the icon is translucent.
        for (int x = 0; x < 400; ++x)
            for (int y = 30; y < 60; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                    return x;
        return -1;
    };
    // With a warning icon the text starts between 91 and 99; without one, between 1 and 9.
    EXPECT_GE (leftmostTextPixel (juce::MessageBoxIconType::WarningIcon), 91);
    EXPECT_LT (leftmostTextPixel (juce::MessageBoxIconType::WarningIcon), 100);
    EXPECT_GE (leftmostTextPixel (juce::MessageBoxIconType::NoIcon), 1);
    EXPECT_LT (leftmostTextPixel (juce::MessageBoxIconType::NoIcon), 10);
}

// For every kind of box, icon and text length, the icon must lie left of the text, level with its
// first line, be large enough and show its character as a hole, at 1x and at 2x.
TEST (PluginLookAndFeel, AlertIconSitsLeftOfTheTextLevelWithItAtEveryScale)
{
    auto* lf = PluginLookAndFeel::getInstance();
    using Icon = juce::MessageBoxIconType;
    const juce::String longTitle ("'Alpha.fmrg_preset'already exists. Do you want to replace it?");
    const juce::String longText ("A file or folder with the same name already exists. Replacing it will overwrite "
                                 "its current contents.");

    struct Case
    {
        bool inEditor; // the in-editor message box, which draws its icon with the same parts; its
                       // text starts with an empty line in place of a title
        Icon icon;
        juce::String title, message;
        // Number of buttons taken in order from buttonTexts, so at most three.
        int buttons;
    };
    const Case cases[] {
        { false, Icon::WarningIcon, "Write error!", "Unable to write file 'Alpha.fmrg_preset'", 1 },
        { false, Icon::WarningIcon, longTitle, longText, 2 },
        { false, Icon::QuestionIcon, "Delete?", "Delete preset 'Bravo'?", 2 },
        { false, Icon::QuestionIcon, longTitle, longText + " " + longText, 3 },
        { false, Icon::InfoIcon, "Saved", "Done.", 1 },
        { true, Icon::WarningIcon, {}, "Unable to write file 'Alpha.fmrg_preset'", 1 },
        { true, Icon::QuestionIcon, {}, longText + " " + longText, 3 },
    };
    const juce::String buttonTexts[] { "OK", "Cancel", "Later" };

    for (const auto& c : cases)
    {
        // Painting at 2x through a transform checks that the layout scales and not only fits at
        // one size.
        for (const auto scale : { 1, 2 })
        {
            SCOPED_TRACE (c.title + " " + c.message + " at " + juce::String (scale) + "x");
            std::unique_ptr<juce::Component> box;

            if (c.inEditor)
            {
                // This box takes only the message and the icon; it has no title.
                auto message = std::make_unique<cmn::FullClientDialog::MessageBox> (c.message, c.icon);
                for (int i = 0; i < c.buttons; ++i)
                    message->addButton (buttonTexts[i], i);
                box = std::move (message);
            }
            else
            {
                auto alert = std::make_unique<juce::AlertWindow> (c.title, c.message, c.icon);
                alert->setLookAndFeel (lf);
                for (int i = 0; i < c.buttons; ++i)
                    alert->addButton (buttonTexts[i], i);
                box = std::move (alert);
            }

            // The image is the box's size times the scale, so every measured pixel position below
            // is in scaled units.
            juce::Image image (juce::Image::ARGB, box->getWidth() * scale, box->getHeight() * scale, true);
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale ((float) scale));
                box->paintEntireComponent (g, false);
            }
            // Done with painting, so the look-and-feel is cleared before the box is destroyed.
            box->setLookAndFeel (nullptr);

            // Above the buttons, the icon is the only coloured ink (translucent red or teal over the
            // dark background) and the text the only near-white.
            const auto isIconInk = [] (juce::Colour p) { return std::abs (p.getRed() - p.getGreen()) > 20; };
            // Scanning stops at the top of the highest button, so button faces and labels are not
            // counted as icon or text ink.
            int buttonsTop = box->getHeight();
            for (auto* child : box->getChildren())
                if (dynamic_cast<juce::Button*> (child) != nullptr)
                    buttonsTop = juce::jmin (buttonsTop, child->getY());

            juce::Rectangle<int> icon, text;
            // Grows the rectangle to cover one more pixel; the first pixel turns the empty
            // rectangle into a 1 by 1 one.
            const auto include = [] (juce::Rectangle<int>& r, int x, int y)
            {
                r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });
            };
            for (int y = 0; y < buttonsTop * scale; ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    // Coloured ink means red and green differ by more than 20; text means every
                    // channel above 160, and anything else is ignored.
                    if (isIconInk (p))
                        include (icon, x, y);
                    else if (juce::jmin (p.getRed(), p.getGreen(), p.getBlue()) > 160)
                        include (text, x, y);
                }

            ASSERT_FALSE (icon.isEmpty());
            ASSERT_FALSE (text.isEmpty());
            // At least 8 pixels, times the scale, between the icon's right edge and the text's
            // left edge.
            EXPECT_GE (text.getX() - icon.getRight(), 8 * scale) << "icon " << icon.toString() << ", text " << text.toString();
            // The in-editor box's text begins with an empty line, so its first ink is expected one
            // font height below the icon top; with a font 16 high at 2x that is 32 pixels lower,
            // within the 8-pixel tolerance.
            const auto expectedTextTop = icon.getY() + (c.inEditor ? juce::roundToInt (lf->font.getHeight() * (float) scale) : 0);
            EXPECT_LE (std::abs (expectedTextTop - text.getY()), 4 * scale) << "icon " << icon.toString() << ", text " << text.toString();
            EXPECT_GE (icon.getX(), 10 * scale);
            // The icon must be at least 40 pixels tall at 1x, and 80 at 2x.
            EXPECT_GE (icon.getHeight(), 40 * scale) << "big enough to read";

            // The character shows as a hole in the shape: background between the shape's own pixels
            // down its middle.
            const auto middle = icon.getCentreX();
            // Walks down the icon's middle column as a small state machine: icon ink, then a pixel
            // exactly the window colour, then icon ink again.
            bool shape = false, holeAfterShape = false, shapeAfterHole = false;
            for (int y = icon.getY(); y < icon.getBottom(); ++y)
            {
                const auto p = image.getPixelAt (middle, y);
                if (isIconInk (p))
                {
                    // Ink only counts as shape after the hole once a hole has already been seen.
                    shapeAfterHole = shapeAfterHole || holeAfterShape;
                    shape = true;
                }
                else if (shape && p == lf->windowColour)
                {
                    holeAfterShape = true;
                }
            }
            // Fails when the middle column is solid ink or stops at the hole, meaning no character
            // was cut out.
            EXPECT_TRUE (shapeAfterHole);
        }
    }
}

// Line breaks in an item's text, single, CRLF or repeated, are drawn exactly like a single space.
TEST (PluginLookAndFeel, MenuItemsShowTextWithLineBreaksOnOneLine)
{
    auto& lf = *PluginLookAndFeel::getInstance();
    const auto drawn = [&lf] (const juce::String& text)
    {
        int width = 0, height = 0;
        lf.getIdealPopupMenuItemSize (text, false, 0, width, height);
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // Drawn as an active, unhighlighted, unticked item without a submenu, the same for every
        // text compared.
        lf.drawPopupMenuItem (g, image.getBounds(), false, true, false, false, false, text, {}, nullptr, nullptr);
        return image;
    };

    const auto oneLine = drawn ("Alpha Bravo");
    for (const auto* text : { "Alpha\nBravo", "Alpha\r\nBravo", "Alpha\n\n\nBravo" })
    {
        SCOPED_TRACE (juce::String (text).quoted());
        const auto image = drawn (text);
        // The sizes must match first, since the pixel loop compares by position.
        ASSERT_EQ (image.getBounds(), oneLine.getBounds());
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), oneLine.getPixelAt (x, y)) << x << "," << y;
    }
    // singleLine drops leading and trailing breaks and keeps runs of spaces as they are, so it
    // only rewrites line breaks.
    EXPECT_EQ (cmn::singleLine ("\nAlpha\n"), "Alpha");
    EXPECT_EQ (cmn::singleLine ("Alpha  Bravo"), "Alpha  Bravo");
}

// keepShortEndsWhole replaces the space before a line's short last word with a no-break space, so
// wrapping cannot leave that word alone on a line.
TEST (PluginLookAndFeel, ShortLastWordsStayWithTheWordBefore)
{
    const auto nbsp = juce::String::charToString (0x00a0);
    EXPECT_EQ (cmn::keepShortEndsWhole ("no signature for it.\nMake sure you install it."),
               "no signature for" + nbsp + "it.\nMake sure you install" + nbsp + "it.");
    // Lines whose last word is longer, and a line that is a single word, come back unchanged.
    EXPECT_EQ (cmn::keepShortEndsWhole ("the key is not usable.\n/tmp/a b/x.deb\nit."),
               "the key is not usable.\n/tmp/a b/x.deb\nit.");

    // Wrapped as a message box wraps, at any width, "for it." stays on one line.
    const juce::String message ("The new version was saved as:\n/home/user/Downloads/Fathomrig/fathomrig_1.5.0_amd64.deb\n"
                                "but it was NOT verified: the update server sent no signature for it.\n"
                                "Make sure it comes from Korvane before you install it.");
    const auto kept = cmn::keepShortEndsWhole (message);
    // Tries 79 widths, 150 to 696 in steps of 7, to catch every place the wrap could fall.
    for (float width = 150.0f; width < 700.0f; width += 7.0f)
    {
        juce::AttributedString s;
        s.append (kept, PluginLookAndFeel::getInstance()->getAlertWindowMessageFont());
        juce::TextLayout layout;
        layout.createLayoutWithBalancedLineLengths (s, width);
        for (int i = 0; i < layout.getNumLines(); ++i)
        {
            // stringRange gives the line's character range in the laid-out text; trimming drops
            // the spaces around the wrap point.
            const auto range = layout.getLine (i).stringRange;
            const auto line = kept.substring (range.getStart(), range.getEnd()).trim();
            // A line that is just "it.", or that ends at the word before one, means the pair was
            // split.
            EXPECT_FALSE (line == "it." || line.endsWith (" for") || line.endsWith (" install")) << width << ": " << line;
        }
    }
}

// Uses its own instance so nothing set on the shared one can change the meter's colours.
TEST (PluginLookAndFeel, TheLevelMetersUnlitBlocksReadAsUnlit)
{
    PluginLookAndFeel lf;
    constexpr int width = 140, height = 20, blocks = 7;
    const auto meter = [&] (float level)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // As the audio settings show it, on the dialog's background.
        g.fillAll (lf.windowColour);
        lf.drawLevelMeter (g, width, height, level);
        return image;
    };
    // WCAG's contrast ratio between two colours.
    const auto contrast = [] (juce::Colour a, juce::Colour b)
    {
        const auto luminance = [] (juce::Colour c)
        {
            const auto linear = [] (juce::uint8 v)
            {
                // WCAG's sRGB linearisation: below 0.03928 the value is divided by 12.92, above it
                // follows the 2.4 power curve.
                const auto x = v / 255.0;
                return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
        };
        const auto la = luminance (a), lb = luminance (b);
        // The ratio runs from 1 for equal colours up to 21 for black against white.
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    };
    const auto blockCentre = [&] (const juce::Image& image, int block)
    {
        // Assumes a 2-pixel inset at each end with 7 blocks across the remaining 136 pixels: block
        // 0's centre is 2 + 0.5 * 136 / 7 ≈ 11.7, read at x = 11; block 6's at 128.
        return image.getPixelAt ((int) (2.0f + ((float) block + 0.5f) * (width - 4.0f) / blocks), height / 2);
    };

    // Silence: every block as dark as the meter's trough around it and the dialog behind it.
    const auto silent = meter (0.0f);
    // Pixel 1 lies inside the 2-pixel inset, which the test reads as the meter's trough.
    const auto trough = silent.getPixelAt (1, height / 2);
    for (int block = 0; block < blocks; ++block)
    {
        EXPECT_LT (contrast (blockCentre (silent, block), trough), 1.5) << block;
        EXPECT_LT (contrast (blockCentre (silent, block), lf.windowColour), 1.5) << block;
    }

    // Half way: the lower blocks stand out clearly from the unlit ones; full scale: all of them,
    // the last one red.
    const auto half = meter (0.5f), full = meter (1.0f);
    for (int block = 0; block < blocks; ++block)
    {
        // At level 0.5, blocks 0 to 3 must stand out and 4 to 6 must not, so the fourth of the
        // seven blocks counts as lit.
        const auto lit = block < 4;
        EXPECT_EQ (contrast (blockCentre (half, block), trough) > 3.0, lit) << block;
        EXPECT_GT (contrast (blockCentre (full, block), trough), 3.0) << block;
    }
    // At full scale the last block must be clearly red, with a red channel above 200.
    EXPECT_GT (blockCentre (full, blocks - 1).getRed(), 200);
}
