/*
 * Tests ControlImageStrip and its ImageHandle, which hold a film: equal frames stacked vertically
 * in one PNG, with the frame size read from the PNG's text entries. Handles of one resource id
 * share a single decoded image through a counted cache. Two helpers build small three-frame films
 * and draw one frame into a target of a chosen size. The tests cover cache sharing and release,
 * choosing a frame from a proportion, fallback frame sizes, undecodable data, fitted and offset
 * drawing, the sweep of the built-in knob, and when drawing switches to the larger film.
 */
#include "cmn/editor/BinResManager.h"
#include "cmn/editor/ControlImageStrip.h"
#include "PngTestData.h"

#include <gtest/gtest.h>

namespace
{
using cmn::ControlImageStrip;

/** A vertical strip of solid frames: red, green, blue. */
std::vector<juce::uint8> colourStrip (int frameSize, const std::vector<std::string>& texts)
{
    // A transparent image three frames tall, so frame i fills rows i * frameSize up to (i + 1) *
    // frameSize.
    juce::Image image (juce::Image::ARGB, frameSize, frameSize * 3, true);
    juce::Graphics g (image);
    // Full-intensity green, written as a value so the drawing test can compare pixels against
    // exactly this colour.
    const juce::Colour colours[] { juce::Colours::red, juce::Colour (0xff00ff00), juce::Colours::blue };
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (colours[i]);
        g.fillRect (0, i * frameSize, frameSize, frameSize);
    }
    // The texts become the PNG's text entries, which is where a handle looks for frame_w and
    // frame_h.
    return PngTestData::encodeWithText (image, texts);
}

/** One frame of the given strip, drawn by a control with the given offsets into a target of the given size. */
juce::Image drawFrame (const std::vector<juce::uint8>& png, int offsetX, int offsetY, unsigned int frame, int width,
                       int height)
{
    ControlImageStrip strip (juce::Rectangle<double>(), offsetX, offsetY, 64, 64);
    // Replaces the strip's own film with the test PNG under id 9001, so draw paints from these
    // three frames.
    strip.image = std::make_unique<ControlImageStrip::ImageHandle> (9001, png.data(), (int) png.size());
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    strip.draw (g, frame, { (float) width, (float) height });
    return image;
}
} // namespace

TEST (ControlImageStrip, StripsShareOneDecodedFilmUntilTheLastGoes)
{
    // Id 4 is the film a default-constructed strip loads, so no handle of it may be alive before
    // the test starts.
    ASSERT_EQ (ControlImageStrip::ImageHandle::getCacheCount (4), 0);
    std::weak_ptr<juce::Image> firstFilm;
    {
        ControlImageStrip a, b;
        ASSERT_NE (a.image, nullptr);
        // Both strips point at the same decoded image, not two copies.
        EXPECT_EQ (a.image->image, b.image->image);
        EXPECT_EQ (ControlImageStrip::ImageHandle::getCacheCount (4), 2);
        EXPECT_EQ (a.image->getNumFrames(), 127);
        EXPECT_EQ (a.image->frameWidth, 64);
        EXPECT_EQ (a.image->frameHeight, 64);
        firstFilm = a.image->image;
        {
            ControlImageStrip c;
            EXPECT_EQ (ControlImageStrip::ImageHandle::getCacheCount (4), 3);
        }
        EXPECT_EQ (ControlImageStrip::ImageHandle::getCacheCount (4), 2);
        // The cache keeps a reference beside the handles, yet it drops the film once its count
        // returns to 0.
        EXPECT_EQ (firstFilm.use_count(), 3) << "two handles and the cache";
    }
    // Each handle released exactly once: the film is freed and the next strip decodes anew.
    EXPECT_EQ (ControlImageStrip::ImageHandle::getCacheCount (4), 0);
    EXPECT_TRUE (firstFilm.expired());
    ControlImageStrip again;
    // A fresh decode: one reference from the new handle and one from the cache.
    EXPECT_EQ (again.image->image.use_count(), 2);
}

TEST (ControlImageStrip, ChoosesTheFrameByCeilingOfTheProportion)
{
    const ControlImageStrip strip;
    // The frame is ceil(proportion * 126), clamped to 0..126. For example, 0.001 * 126 = 0.126
    // gives 1; 0.999 gives 125.874, so 126; -0.5 clamps to 0 and 2.0 clamps to 126.
    const std::pair<double, int> cases[] { { 0.0, 0 }, { 0.001, 1 }, { 0.5, 63 }, { 0.999, 126 }, { 1.0, 126 }, { -0.5, 0 }, { 2.0, 126 } };
    for (const auto& [proportion, frame] : cases)
        EXPECT_EQ (strip.getFrameForProportion (proportion), frame) << proportion;
}

TEST (ControlImageStrip, FrameSizeOfZeroOrMissingCountsAsTheImageSize)
{
    struct Case
    {
        std::vector<std::string> texts;
        int frames;
    };
    // The frame count is image height / frameHeight, with an unusable width or height replaced by
    // the image's own 8 x 24. The first two cases give 8 x 8 frames, so 24 / 8 = 3. A height of 0,
    // or no entries at all, gives 8 x 24, so 1.
    const Case cases[] {
        { { std::string ("frame_w=0\0", 10), std::string ("frame_h=8\0", 10) }, 3 },
        { { std::string ("frame_w\0" "8", 9), std::string ("frame_h=8\0", 10) }, 3 },
        { { std::string ("frame_w=8\0", 10), std::string ("frame_h=0\0", 10) }, 1 },
        { {}, 1 },
    };
    for (const auto& c : cases)
    {
        const auto png = colourStrip (8, c.texts);
        ControlImageStrip::ImageHandle handle (9002, png.data(), (int) png.size());
        ASSERT_NE (handle.image, nullptr);
        EXPECT_GT (handle.frameWidth, 0);
        EXPECT_GT (handle.frameHeight, 0);
        EXPECT_EQ (handle.getNumFrames(), c.frames);
    }
    // Each handle dies at the end of its loop pass, so nothing under 9002 remains.
    EXPECT_EQ (ControlImageStrip::ImageHandle::getCacheCount (9002), 0);
}

TEST (ControlImageStrip, UndecodableDataLeavesNoImageAndIsReleased)
{
    const juce::uint8 junk[] { 1, 2, 3, 4, 5 };
    {
        ControlImageStrip::ImageHandle handle (9003, junk, sizeof (junk));
        EXPECT_EQ (handle.image, nullptr);
        EXPECT_EQ (handle.getNumFrames(), 0);
        // Even data that failed to decode holds a cache entry until its handle goes.
        EXPECT_EQ (ControlImageStrip::ImageHandle::getCacheCount (9003), 1);
    }
    EXPECT_EQ (ControlImageStrip::ImageHandle::getCacheCount (9003), 0);
}

TEST (ControlImageStrip, DrawsTheFrameFittedAndShiftedByItsOffsets)
{
    const auto png = colourStrip (64, { std::string ("frame_w=64\0", 11), std::string ("frame_h=64\0", 11) });

    // Text box below: a 74 x 105 target shows the frame 74 x 74 with its top at -0.6875.
    const auto below = drawFrame (png, 0, -14, 1, 74, 105);
    // The frame is fitted centred at scale 74 / 64 = 1.15625, then moved by the scaled offset. Its
    // top is (105 - 74) / 2 - 14 * 1.15625 = 15.5 - 16.1875 = -0.6875, so it ends near row 73.3:
    // row 73 is partly covered and row 75 is empty.
    EXPECT_EQ (below.getPixelAt (37, 1), juce::Colour (0xff00ff00));
    EXPECT_EQ (below.getPixelAt (1, 36), juce::Colour (0xff00ff00));
    EXPECT_EQ (below.getPixelAt (72, 71), juce::Colour (0xff00ff00));
    EXPECT_LT (below.getPixelAt (37, 73).getAlpha(), 200);
    EXPECT_EQ (below.getPixelAt (37, 75).getAlpha(), 0);

    // Text box on the right: a 91 x 50 target shows it 50 x 50, moved left to x = 0.97.
    const auto right = drawFrame (png, -25, 0, 2, 91, 50);
    // At scale 50 / 64, the left edge is 20.5 - 25 * 0.78125 = 0.97, so pixel 0 is barely covered
    // and the frame ends near x = 50.97.
    EXPECT_LT (right.getPixelAt (0, 25).getAlpha(), 40);
    EXPECT_EQ (right.getPixelAt (2, 25), juce::Colours::blue);
    EXPECT_EQ (right.getPixelAt (49, 25), juce::Colours::blue);
    EXPECT_EQ (right.getPixelAt (52, 25).getAlpha(), 0);

    // Past the last frame nothing is drawn.
    EXPECT_EQ (drawFrame (png, 0, 0, 3, 64, 64).getPixelAt (32, 32).getAlpha(), 0);
}

TEST (ControlImageStrip, KnobFramesTurnFromMinimumToMaximum)
{
    // The white indicator must read at every frame: find it and check that it sweeps clockwise.
    const ControlImageStrip strip;
    // The default strip's 127-frame, 64-pixel film.
    const auto film = strip.image->getImage();
    double previousAngle = -1000.0;
    for (int frame = 0; frame < 127; ++frame)
    {
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const auto c = film.getPixelAt (x, frame * 64 + y);
                // The indicator is the near-white pixels more than 20 pixels from the frame's
                // centre (31.5, 31.5); their mean offset gives its direction.
                if (c.getAlpha() > 200 && c.getRed() > 225 && c.getGreen() > 220 && c.getBlue() > 200
                    && std::hypot (x - 31.5, y - 31.5) > 20.0)
                {
                    sx += x - 31.5;
                    sy += y - 31.5;
                    ++n;
                }
            }
        ASSERT_GT (n, 4) << "frame " << frame;
        // Because y grows downward, atan2 (sx, -sy) measures degrees clockwise from straight up.
        const auto angle = juce::radiansToDegrees (std::atan2 (sx, -sy));
        // Frame 0 should point to -135 degrees and frame 126 to +135, a 270 degree sweep, each
        // within 6 degrees.
        EXPECT_NEAR (angle, -135.0 + 270.0 * frame / 126.0, 6.0) << "frame " << frame;
        // The 1 degree slack absorbs jitter while still requiring the sweep never to turn back.
        EXPECT_GT (angle, previousAngle - 1.0);
        previousAngle = angle;
    }
}

TEST (ControlImageStrip, DrawsFromTheLargeFilmWhereAFrameCoversMoreThan64Pixels)
{
    const ControlImageStrip strip (juce::Rectangle<double>(), 0, 0, 64, 64);
    // A second film with 128 x 128 frames, loaded alongside the standard one.
    ASSERT_NE (strip.largeImage, nullptr);
    EXPECT_EQ (strip.largeImage->frameWidth, 128);
    EXPECT_EQ (strip.largeImage->frameHeight, 128);
    EXPECT_EQ (strip.largeImage->getNumFrames(), 127);

    // The product's knobs: bass 50, blend 57 and drive 74 pixels wide on the panel, at 1x and 2x.
    const std::pair<float, bool> cases[] { { 50.0f, false }, { 57.0f, false }, { 64.0f, false },
                                           { 74.0f, true },  { 100.0f, true }, { 148.0f, true } };
    // A frame drawn 64 pixels wide or less uses the standard film; the cases from 74 upward use
    // the large one.
    for (const auto& [pixels, large] : cases)
        EXPECT_EQ (strip.getFilmFor (pixels), large ? strip.largeImage.get() : strip.image.get()) << pixels;

    // Drawn where the display doubles every pixel, a frame is the large film's frame pixel for pixel.
    const auto drawnAt = [&] (float scale)
    {
        // The transform scales drawing, so the target must hold 64 * scale device pixels for the
        // 64 x 64 frame.
        const auto side = juce::roundToInt (64 * scale);
        juce::Image image (juce::Image::ARGB, side, side, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        strip.draw (g, 90, { 64.0f, 64.0f });
        return image;
    };
    const std::pair<float, const ControlImageStrip::ImageHandle*> films[] { { 1.0f, strip.image.get() },
                                                                            { 2.0f, strip.largeImage.get() } };
    for (const auto& [scale, film] : films)
    {
        const auto drawn = drawnAt (scale);
        // Frame 90 cut straight from the film that should have been chosen; every drawn pixel must
        // match it within 2 per channel.
        const auto frame = film->getImage().getClippedImage ({ 0, 90 * film->frameHeight, film->frameWidth, film->frameHeight });
        int differing = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
            {
                const auto a = drawn.getPixelAt (x, y).getPixelARGB(), b = frame.getPixelAt (x, y).getPixelARGB();
                differing += std::abs (a.getRed() - b.getRed()) > 2 || std::abs (a.getGreen() - b.getGreen()) > 2
                             || std::abs (a.getBlue() - b.getBlue()) > 2 || std::abs (a.getAlpha() - b.getAlpha()) > 2;
            }
        EXPECT_EQ (differing, 0) << "scale " << scale;
    }
}

TEST (ControlImageStrip, TheLargeFilmShowsTheSameKnobAsTheStandardOne)
{
    const ControlImageStrip strip;
    ASSERT_NE (strip.largeImage, nullptr);
    const auto film = strip.image->getImage(), large = strip.largeImage->getImage();
    for (const int frame : { 0, 63, 126 })
    {
        // Halved, the large frame matches the standard one up to the rounding of its finer edges.
        const auto halved = large.getClippedImage ({ 0, frame * 128, 128, 128 }).rescaled (64, 64, juce::Graphics::highResamplingQuality);
        double error = 0.0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const auto a = halved.getPixelAt (x, y), b = film.getPixelAt (x, frame * 64 + y);
                error += std::abs (a.getBrightness() - b.getBrightness()) + std::abs (a.getFloatAlpha() - b.getFloatAlpha());
            }
        // The mean per-pixel difference in brightness plus alpha must stay under 0.03.
        EXPECT_LT (error / (64 * 64), 0.03) << "frame " << frame;
    }
}
