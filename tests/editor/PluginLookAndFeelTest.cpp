#include "cmn/editor/DismissButton.h"
#include "cmn/editor/PluginLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using cmn::PluginLookAndFeel;

constexpr int markerColourId = 0x7f0f0001;

juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}
} // namespace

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

    juce::DeletedAtShutdown::deleteAll();
    auto* renewed = PluginLookAndFeel::getInstance();
    ASSERT_NE (renewed, nullptr);
    EXPECT_FALSE (renewed->isColourSpecified (markerColourId));
}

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
    lf->getIdealPopupMenuItemSize ("Reset to defaults", false, 0, w, h);
    EXPECT_EQ (h, juce::roundToInt (menuFont.getHeight() * 1.5f));
    EXPECT_EQ (w, menuFont.getStringWidth ("Reset to defaults") + 2 * h);
    lf->getIdealPopupMenuItemSize ("Reset to defaults", false, 30, w, h);
    EXPECT_EQ (h, 30);
    lf->getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 10);
}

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
    button.setLookAndFeel (nullptr);
}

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
        window.Component::addAndMakeVisible (*close);
        close->setSize (30, 20);
        EXPECT_EQ (snapshot (*close).getPixelAt (1, 1),
                   windowLookAndFeel == lf ? lf->frameColour : juce::Colour (0xff808080));
        window.removeChildComponent (close.get());
        window.setLookAndFeel (nullptr);
    }
    EXPECT_EQ (std::unique_ptr<juce::Button> (lf->createDocumentWindowButton (8)), nullptr);
}

TEST (DismissButton, CrossIsDimmedWhenPressedOrDisabledAndBrightUnderTheMouse)
{
    auto* lf = PluginLookAndFeel::getInstance();
    cmn::DismissButton button;
    button.setSize (40, 22);
    EXPECT_EQ (button.getName(), "dismiss_btn");

    const auto paint = [&] (bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 40, 22, true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    };
    const auto expectColour = [] (juce::Colour actual, juce::Colour expected)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << actual.toString();
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << actual.toString();
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << actual.toString();
    };
    const auto dimmed = lf->frameColour.overlaidWith (lf->secondaryTextColour.withAlpha ((juce::uint8) 153));

    // (20, 11) is the crossing of the two strokes; (1, 1) is background.
    expectColour (paint (false, false).getPixelAt (1, 1), lf->frameColour);
    expectColour (paint (false, false).getPixelAt (20, 11), lf->secondaryTextColour);
    expectColour (paint (false, true).getPixelAt (20, 11), dimmed);
    expectColour (paint (true, false).getPixelAt (1, 1), lf->frameButtonHoverColour);
    expectColour (paint (true, false).getPixelAt (20, 11), lf->textColour);
    button.setEnabled (false);
    expectColour (paint (false, false).getPixelAt (20, 11), dimmed);
}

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
    editor->removeChildComponent (&panel);
}

TEST (PluginLookAndFeel, AlertTextStartsPastTheIcon)
{
    auto* lf = PluginLookAndFeel::getInstance();
    const auto leftmostTextPixel = [lf] (juce::MessageBoxIconType icon)
    {
        juce::AlertWindow alert ("", "", icon);
        alert.setLookAndFeel (lf);
        alert.setSize (400, 200);
        juce::AttributedString text;
        text.append ("Preset saved", lf->font, juce::Colours::white);
        juce::TextLayout layout;
        layout.createLayout (text, 300.0f);

        juce::Image image (juce::Image::ARGB, 400, 200, true);
        juce::Graphics g (image);
        lf->drawAlertBox (g, alert, { 0, 0, 300, 100 }, layout);
        alert.setLookAndFeel (nullptr);
        // The text is the only near-white ink; the icon is translucent.
        for (int x = 0; x < 400; ++x)
            for (int y = 30; y < 60; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                    return x;
        return -1;
    };
    EXPECT_GE (leftmostTextPixel (juce::MessageBoxIconType::WarningIcon), 91);
    EXPECT_LT (leftmostTextPixel (juce::MessageBoxIconType::WarningIcon), 100);
    EXPECT_GE (leftmostTextPixel (juce::MessageBoxIconType::NoIcon), 1);
    EXPECT_LT (leftmostTextPixel (juce::MessageBoxIconType::NoIcon), 10);
}
