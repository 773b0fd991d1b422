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

// Every icon the framework uses.
const int iconIds[] { 64020, 64030, 64027, 64022, 64023, 64017, 64028, 64029, 64012, 64019,
                      64009, 64010, 64011, 64014, 64015, 64016, 64018, 64021, 64024, 64025, 64026 };

/** An icon as the toolbar shows it: a 26 x 26 button. */
juce::Image toolbarIcon (int id)
{
    std::unique_ptr<juce::DrawableButton> button (cmn::BinResManager::createDrawableButton (id, 1.0f));
    button->setSize (26, 26);
    juce::Image image (juce::Image::ARGB, 26, 26, true);
    juce::Graphics g (image);
    button->paintEntireComponent (g, false);
    return image;
}

void writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

TEST (ControlPanelArtwork, FitsTheKnobLayout)
{
    const auto panel = renderPanel (0.5);
    ASSERT_EQ (panel.getWidth(), 853);
    ASSERT_EQ (panel.getHeight(), 206);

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
    for (const auto id : iconIds)
    {
        SCOPED_TRACE (id);
        const auto image = toolbarIcon (id);
        int covered = 0;
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 26; ++x)
                covered += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        EXPECT_GT (covered, 26 * 26 / 20) << "too faint to read";
        EXPECT_LT (covered, 26 * 26 / 2) << "a blob, not an icon";
    }
}

/** Not a check: pictures of the panel and the icons for a person to look at, written into the
    folder FATHOMRIG_SHOTS_DIR names (scripts/editor-screenshots.sh). */
TEST (ControlPanelArtwork, Screenshots)
{
    const auto shots = juce::SystemStats::getEnvironmentVariable ("FATHOMRIG_SHOTS_DIR", {});
    ASSERT_TRUE (shots.isNotEmpty()) << "FATHOMRIG_SHOTS_DIR names the folder for the pictures";
    const juce::File folder (shots);
    folder.createDirectory();
    for (const auto proportion : { 0.0, 0.5, 1.0 })
        writePng (renderPanel (proportion), folder.getChildFile ("control_panel_" + juce::String (proportion) + ".png"));

    // The icons on the palette's colour, twice their size, with the logo and the ornament below.
    const int count = (int) std::size (iconIds);
    juce::Image sheet (juce::Image::RGB, 34 * count, 34, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff17212b));
        for (int i = 0; i < count; ++i)
            g.drawImageAt (toolbarIcon (iconIds[i]), 4 + 34 * i, 4);
    }
    juce::Image large (juce::Image::RGB, 34 * count, 34 * 4 + 128, true);
    juce::Graphics g (large);
    g.fillAll (juce::Colour (0xff0e1621));
    g.drawImageTransformed (sheet, juce::AffineTransform::scale (2.0f));
    std::unique_ptr<juce::Drawable> logo (cmn::BinResManager::createDrawable (1.0f)),
        ornament (cmn::BinResManager::createSvgDrawable (64034));
    logo->drawWithin (g, { 10.0f, 78.0f, 120.0f, 120.0f }, juce::RectanglePlacement::centred, 1.0f);
    ornament->drawWithin (g, { 150.0f, 78.0f, 120.0f, 120.0f }, juce::RectanglePlacement::centred, 1.0f);
    ornament->drawWithin (g, { 290.0f, 78.0f, 40.0f, 40.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
    writePng (large, folder.getChildFile ("icons.png"));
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
