// The front panel's picture must fit the product's knob layout: knobs drawn over their places,
// value texts in black on light windows.
#include "cmn/editor/BinResManager.h"
#include "cmn/editor/ControlImageStrip.h"

#include <gtest/gtest.h>

namespace
{
struct Knob
{
    juce::Rectangle<double> relativeBounds;
    int offsetX, offsetY;
    juce::Rectangle<int> textBox; // where the knob puts its value, relative to its bounds
};

const Knob knobs[] {
    { { 0.0644783, 0.34466, 0.0855803, 0.504854 }, 0, -14, { 9, 85, 56, 20 } },
    { { 0.196952, 0.436893, 0.0656506, 0.417476 }, 0, -15, { 7, 68, 43, 20 } },
    { { 0.328253, 0.606796, 0.10551, 0.237864 }, -25, 0, { 54, 15, 34, 20 } },
    { { 0.445487, 0.606796, 0.10551, 0.237864 }, -25, 0, { 54, 15, 34, 20 } },
    { { 0.563892, 0.606796, 0.10551, 0.237864 }, -25, 0, { 54, 15, 34, 20 } },
    { { 0.681125, 0.606796, 0.10551, 0.237864 }, -25, 0, { 54, 15, 34, 20 } },
    { { 0.851114, 0.34466, 0.0855803, 0.504854 }, 0, -14, { 9, 85, 56, 20 } },
};

juce::Rectangle<int> boundsOnPanel (juce::Rectangle<double> r, int width, int height)
{
    const auto left = (int) std::floor (width * r.getX()), top = (int) std::floor (height * r.getY());
    return juce::Rectangle<int>::leftTopRightBottom (left, top, (int) std::ceil (width * r.getRight()),
                                                     (int) std::ceil (height * r.getBottom()));
}

float luminance (juce::Colour c)
{
    return (0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue()) / 255.0f;
}

/** The panel at its shown size (scale 0.4), knobs at the given proportions, values written in black. */
juce::Image renderPanel (double proportion)
{
    const auto background = cmn::BinResManager::loadImage (1);
    const int width = juce::roundToInt (background.getWidth() * 0.4), height = juce::roundToInt (background.getHeight() * 0.4);
    juce::Image panel (juce::Image::RGB, width, height, true);
    juce::Graphics g (panel);
    g.drawImage (background, panel.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    for (const auto& knob : knobs)
    {
        const auto bounds = boundsOnPanel (knob.relativeBounds, width, height);
        cmn::ControlImageStrip strip (knob.relativeBounds, knob.offsetX, knob.offsetY, 64, 64);
        strip.draw (g, (unsigned int) strip.getFrameForProportion (proportion), bounds.toFloat());
        g.setColour (juce::Colours::black);
        g.setFont (16.0f);
        g.drawText (juce::String (juce::roundToInt (proportion * 100)), knob.textBox + bounds.getPosition(),
                    juce::Justification::centred);
    }
    return panel;
}
} // namespace

TEST (ControlPanelArtwork, FitsTheKnobLayout)
{
    const auto panel = renderPanel (0.5);
    ASSERT_EQ (panel.getWidth(), 853);
    ASSERT_EQ (panel.getHeight(), 206);

    // Written out for a look when asked: FATHOMRIG_ARTWORK_PREVIEW=<folder>.
    if (auto* folder = std::getenv ("FATHOMRIG_ARTWORK_PREVIEW"))
    {
        for (const auto proportion : { 0.0, 0.5, 1.0 })
        {
            juce::FileOutputStream out (juce::File (folder).getChildFile ("control_panel_" + juce::String (proportion) + ".png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (renderPanel (proportion), out);
        }
        // Also shown in a window for a while, for a screenshot of the display.
        if (std::getenv ("DISPLAY") != nullptr)
        {
            juce::ImageComponent window;
            window.setImage (panel);
            window.setBounds (0, 0, panel.getWidth(), panel.getHeight());
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
        }
    }

    for (const auto& knob : knobs)
    {
        const auto bounds = boundsOnPanel (knob.relativeBounds, panel.getWidth(), panel.getHeight());
        const auto box = knob.textBox + bounds.getPosition();
        SCOPED_TRACE (box.toString());
        // The corners of the value box are light, so black text reads on it.
        for (const auto p : { box.getTopLeft().translated (2, 2), box.getBottomRight().translated (-3, -3),
                              box.getTopRight().translated (-3, 2), box.getBottomLeft().translated (2, -3) })
            EXPECT_GT (luminance (panel.getPixelAt (p.x, p.y)), 0.7f) << p.toString();
    }
    // The decoration's corner (top right, 40 x 40) stays plain: no light artwork in it.
    for (int y = 2; y < 42; y += 4)
        for (int x = 853 - 42; x < 853 - 2; x += 4)
            EXPECT_LT (luminance (panel.getPixelAt (x, y)), 0.5f) << x << "," << y;
}

TEST (ControlPanelArtwork, IconsReadAtToolbarSize)
{
    // Every icon the framework uses, as the toolbar shows them: 26 x 26 buttons in the palette.
    const int ids[] { 64020, 64030, 64027, 64022, 64023, 64017, 64028, 64029, 64012, 64019,
                      64009, 64010, 64011, 64014, 64015, 64016, 64018, 64021, 64024, 64025, 64026 };
    juce::Image sheet (juce::Image::RGB, 34 * (int) std::size (ids), 34, true);
    juce::Graphics sheetGraphics (sheet);
    sheetGraphics.fillAll (juce::Colour (0xff17212b));

    for (size_t i = 0; i < std::size (ids); ++i)
    {
        SCOPED_TRACE (ids[i]);
        std::unique_ptr<juce::DrawableButton> button (cmn::BinResManager::createDrawableButton (ids[i], 1.0f));
        button->setSize (26, 26);
        juce::Image image (juce::Image::ARGB, 26, 26, true);
        juce::Graphics g (image);
        button->paintEntireComponent (g, false);

        int covered = 0;
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 26; ++x)
                covered += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        EXPECT_GT (covered, 26 * 26 / 20) << "too faint to read";
        EXPECT_LT (covered, 26 * 26 / 2) << "a blob, not an icon";
        sheetGraphics.drawImageAt (image, 4 + 34 * (int) i, 4);
    }

    if (auto* folder = std::getenv ("FATHOMRIG_ARTWORK_PREVIEW"))
    {
        std::unique_ptr<juce::Drawable> logo (cmn::BinResManager::createDrawable (1.0f)),
            ornament (cmn::BinResManager::createSvgDrawable (64034));
        juce::Image large (juce::Image::RGB, 34 * (int) std::size (ids), 34 * 4 + 128, true);
        juce::Graphics g (large);
        g.fillAll (juce::Colour (0xff0e1621));
        g.drawImageTransformed (sheet, juce::AffineTransform::scale (2.0f));
        logo->drawWithin (g, { 10.0f, 78.0f, 120.0f, 120.0f }, juce::RectanglePlacement::centred, 1.0f);
        ornament->drawWithin (g, { 150.0f, 78.0f, 120.0f, 120.0f }, juce::RectanglePlacement::centred, 1.0f);
        ornament->drawWithin (g, { 290.0f, 78.0f, 40.0f, 40.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
        juce::FileOutputStream out (juce::File (folder).getChildFile ("icons.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (large, out);
    }
}

TEST (ControlPanelArtwork, CornersAreTransparentAndThePowerLampIsDark)
{
    const auto panel = cmn::BinResManager::loadImage (1);
    ASSERT_TRUE (panel.hasAlphaChannel());
    // Outside the rounded chassis the editor shows through; inside it is opaque.
    for (const auto p : { juce::Point<int> (0, 0), juce::Point<int> (2132, 0), juce::Point<int> (0, 513),
                          juce::Point<int> (2132, 513) })
        EXPECT_EQ (panel.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
    EXPECT_EQ (panel.getPixelAt (1066, 257).getAlpha(), 255);

    // The picture cannot know whether the amplifier is bypassed: its lamp shows no light.
    for (int y = 70; y < 115; ++y)
        for (int x = 578; x < 623; ++x)
        {
            const auto c = panel.getPixelAt (x, y);
            ASSERT_FALSE (c.getRed() > 180 && c.getRed() - c.getBlue() > 80) << x << "," << y << " " << c.toString();
        }
}

TEST (ControlPanelArtwork, PaletteSwitchKeepsTheColoursOfTheSwitch)
{
    // The palette copy of the switch is the switch on its bar, in colours of its own palette.
    const auto palette = cmn::BinResManager::loadImage (64035);
    juce::Image expected (juce::Image::RGB, 134, 128, true);
    {
        juce::Graphics g (expected);
        g.fillAll (juce::Colour (0xff17212b));
        g.drawImageAt (cmn::BinResManager::loadImage (64013), 0, 0);
    }
    ASSERT_EQ (palette.getBounds(), expected.getBounds());

    int largest = 0;
    double total = 0.0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 134; ++x)
        {
            const auto a = palette.getPixelAt (x, y), b = expected.getPixelAt (x, y);
            for (const auto d : { a.getRed() - b.getRed(), a.getGreen() - b.getGreen(), a.getBlue() - b.getBlue() })
            {
                largest = std::max (largest, std::abs (d));
                total += std::abs (d);
            }
        }
    EXPECT_LE (total / (134 * 128 * 3), 1.0) << "banded";
    EXPECT_LE (largest, 16);
}
