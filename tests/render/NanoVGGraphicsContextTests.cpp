/*
 * Draws small scenes through NanoVGGraphicsContext into an on-screen GL window and checks chosen
 * pixels read back from each finished frame. DrawFixture puts one RecordingRenderer over the whole
 * 200 x 100 editor and shows the window. Each draw() installs a new draw function that first
 * paints black, then waits for a frame that starts after that. Pixels read afterwards therefore
 * come from that drawing alone, and each probe compares one of them with an expected colour within
 * a per-channel tolerance. Every test but the one with no GL context skips itself when no display
 * is present.
 */
#include "GLTestWindow.h"

using namespace rendertest;
using juce::Colour;
using juce::NanoVGGraphicsContext;

namespace
{
// Opaque colours. Black is the fixture's background, so a probe expecting black asserts that
// nothing was drawn at that pixel.
const Colour black (0xff000000), red (0xffff0000), green (0xff00ff00), blue (0xff0000ff), white (0xffffffff);

/** A 200 x 100 renderer covering the editor, on black, drawn with whatever the test gives it. */
struct DrawFixture
{
    // The renderer gets its bounds and joins the editor before show(), so the first awaited frame
    // already renders it. ready records whether that frame arrived, and every test asserts on it
    // before drawing.
    DrawFixture()
    {
        renderer.setBounds (gl.editor.getLocalBounds());
        gl.editor.addAndMakeVisible (renderer);
        ready = gl.show();
    }

    /** Draws one frame with `draw` on a black background. */
    bool draw (std::function<void (NanoVGGraphicsContext&)> drawFunction)
    {
        // The function is stored under the renderer's mutex and runs on the render thread in
        // render3D. The black fill wipes whatever the previous case left in the frame.
        renderer.setDrawFunction ([f = std::move (drawFunction)] (NanoVGGraphicsContext& g)
        {
            g.setFill (juce::Colours::black);
            g.fillAll();
            f (g);
        });
        // Waits for a frame started after the new function was installed. A false result means
        // that frame was not seen within waitUntil's wait.
        return gl.frame();
    }

    // Counted from the top left, flipped from GL's bottom-up rows; coordinates outside 200 x 100
    // give transparent black.
    Colour at (int x, int y) { return gl.manager->pixelAt (x, y); }

    // Declared first, so it is built first and destroyed last: the renderer below unregisters from
    // the manager before the manager goes, as GLTestWindow requires.
    GLTestWindow gl;
    CallLog log;
    RecordingRenderer renderer { *gl.manager, log, "R" };
    bool ready = false;
};

// Spreads the stops evenly from 0 to 1: three colours sit at 0, 0.5 and 1. A single colour sits at
// 0, which also avoids dividing by zero.
juce::ColourGradient gradient (std::initializer_list<Colour> colours, juce::Point<float> p1, juce::Point<float> p2,
                               bool radial = false)
{
    juce::ColourGradient g;
    g.point1 = p1;
    g.point2 = p2;
    g.isRadial = radial;
    double position = 0.0;

    for (auto c : colours)
    {
        // colours.size() - 1 is only used when there are at least two colours.
        g.addColour (colours.size() > 1 ? position / (double) (colours.size() - 1) : 0.0, c);
        position += 1.0;
    }

    return g;
}

// One pixel to check and the colour it should read, compared with near().
struct Probe
{
    int x, y;
    Colour expected;
};

// The name goes into SCOPED_TRACE so a failing probe shows which scene it belongs to.
struct DrawCase
{
    const char* name;
    std::function<void (NanoVGGraphicsContext&)> draw;
    std::vector<Probe> probes;
};
} // namespace

TEST (NanoVGGraphicsContext, DrawsFillsGradientsClipsAndImages)
{
    SKIP_WITHOUT_DISPLAY();

    // JUCE keeps pixels premultiplied: half-transparent red is stored as (128, 0, 0, 128).
    juce::Image translucent (juce::Image::ARGB, 20, 20, true);
    // Drawn over black, the premultiplied (128, 0, 0, 128) pixel blends to opaque (128, 0, 0), the
    // colour the image case probes for.
    translucent.clear (translucent.getBounds(), Colour (0x80ff0000));

    juce::Image stripe (juce::Image::ARGB, 4, 1, true);
    // Four texels in a row, one per colour, so the image-fill case can tell which texel landed
    // where.
    for (auto [x, colour] : { std::pair { 0, red }, std::pair { 1, green }, std::pair { 2, blue }, std::pair { 3, white } })
        stripe.setPixelAt (x, 0, colour);

    // Cases run in order on the same fixture; each starts from the black background, so none
    // depends on the one before.
    const std::vector<DrawCase> cases {
        { "rectangle",
          [] (auto& g) { g.setFill (red); g.fillRect (juce::Rectangle<int> (10, 10, 50, 30), false); },
          { { 10, 10, red }, { 59, 39, red }, { 60, 20, black }, { 30, 40, black } } },

        { "ring: the second closed sub-path is a hole",
          [] (auto& g)
          {
              juce::Path ring;
              ring.addEllipse (50.0f, 0.0f, 100.0f, 100.0f);
              // The inner circle, radius 25 centred on (100, 50), lies inside the outer one of
              // radius 50. The centre probe must stay black, while (60, 50) lies in the band
              // between the two circles.
              ring.addEllipse (75.0f, 25.0f, 50.0f, 50.0f);
              g.setFill (green);
              g.fillPath (ring, {});
          },
          { { 60, 50, green }, { 100, 50, black }, { 100, 10, green }, { 20, 50, black } } },

        { "gradient with one stop is solid",
          [] (auto& g) { g.setFill (gradient ({ blue }, { 0, 0 }, { 200, 0 })); g.fillAll(); },
          { { 2, 50, blue }, { 197, 50, blue } } },

        { "linear gradient from the first to the last stop only",
          [] (auto& g) { g.setFill (gradient ({ red, green, blue }, { 0, 0 }, { 200, 0 })); g.fillAll(); },
          { { 1, 50, red }, { 100, 50, Colour (0xff800080) }, { 198, 50, blue } } },

        { "radial gradient: the second point gives inner and outer radius",
          [] (auto& g) { g.setFill (gradient ({ red, blue }, { 100, 50 }, { 10, 40 }, true)); g.fillAll(); },
          { { 105, 50, red }, { 100, 58, red }, { 145, 50, blue }, { 100, 95, blue } } },

        { "clip under a translation",
          [] (auto& g)
          {
              // The clip is given in local coordinates and lands on device pixels 20 to 49 across
              // and 10 to 39 down. getClipBounds still reports it locally, as (0, 0, 30, 30).
              g.setOrigin ({ 20, 10 });
              EXPECT_TRUE (g.clipToRectangle ({ 0, 0, 30, 30 }));
              EXPECT_EQ (g.getClipBounds(), juce::Rectangle<int> (0, 0, 30, 30));
              g.setFill (red);
              g.fillAll();
          },
          { { 20, 10, red }, { 49, 39, red }, { 19, 20, black }, { 50, 20, black }, { 30, 40, black } } },

        { "clip under a scale, filled through juce::Graphics",
          [] (auto& g)
          {
              // Local x maps to 2x + 100 and y to 2y. The clip (5, 5, 10, 10) becomes device x 110
              // to 129 and y 10 to 29, the edges the probes test.
              g.addTransform (juce::AffineTransform::scale (2.0f).translated (100.0f, 0.0f));
              juce::Graphics graphics (g);
              graphics.reduceClipRegion (5, 5, 10, 10);
              graphics.fillAll (blue);
          },
          { { 110, 10, blue }, { 129, 29, blue }, { 109, 10, black }, { 130, 29, black } } },

        { "disjoint clip rectangles leave nothing",
          [] (auto& g)
          {
              juce::RectangleList<int> list ({ 0, 0, 10, 10 });
              list.add ({ 50, 50, 10, 10 });
              // A false result reports that no clip area is left. The full-size red fill below
              // must therefore leave both rectangles black.
              EXPECT_FALSE (g.clipToRectangleList (list));
              g.setFill (red);
              g.fillRect (juce::Rectangle<float> (0, 0, 200, 100));
          },
          { { 5, 5, black }, { 55, 55, black } } },

        { "an empty clip list leaves nothing",
          [] (auto& g)
          {
              // With no rectangles at all, the clip is empty from the start.
              EXPECT_FALSE (g.clipToRectangleList ({}));
              g.setFill (red);
              g.fillRect (juce::Rectangle<float> (0, 0, 200, 100));
          },
          { { 0, 0, black }, { 5, 5, black }, { 100, 50, black } } },

        { "the fill survives restoreState",
          [] (auto& g)
          {
              g.saveState();
              g.setFill (red);
              g.restoreState();
              // The red set between saveState and restoreState is still the fill here, so the
              // rectangle comes out red.
              g.fillRect (juce::Rectangle<float> (0, 0, 10, 10));
          },
          { { 5, 5, red } } },

        { "image with alpha keeps its premultiplied colour",
          [translucent] (auto& g) { g.drawImage (translucent, juce::AffineTransform::translation (10, 10)); },
          { { 15, 15, Colour (0xff800000) }, { 29, 29, Colour (0xff800000) }, { 31, 15, black } } },

        { "image fill placed by its transform, along and up",
          [stripe] (auto& g)
          {
              // Texel centres on pixel centres.
              g.setFill (juce::FillType (stripe, juce::AffineTransform::scale (10.0f, 20.0f).translated (9.5f, 10.0f)));
              // With x scaled by 10 and shifted by 9.5, texel k covers x from 9.5 + 10k to 19.5 +
              // 10k. Red is at 14, green at 24, blue at 34 and white at 44.
              g.fillRect (juce::Rectangle<float> (9.5f, 10, 40, 20));
              // This transform maps texel x to y' = 89.5 - 10x and texel y to x' = 20y + 100. Red
              // covers y 79.5 to 89.5, green 69.5 to 79.5 and blue 59.5 to 69.5.
              g.setFill (juce::FillType (stripe, juce::AffineTransform (0.0f, 20.0f, 100.0f, -10.0f, 0.0f, 89.5f)));
              // The rectangle stops at y 59.5, so the white texel (49.5 to 59.5) is cut off and
              // the probe at y 54 stays black.
              g.fillRect (juce::Rectangle<float> (100, 59.5f, 20, 30));
          },
          { { 14, 20, red }, { 24, 20, green }, { 34, 20, blue }, { 44, 20, white }, { 55, 20, black }, { 44, 35, black },
            { 110, 84, red }, { 110, 74, green }, { 110, 64, blue }, { 110, 54, black } } },

        { "strip under a curve down to its edge",
          [] (auto& g) { g.fillToEdge ({ { 10, 50 }, { 60, 20 }, { 110, 50 }, { 160, 80 } }, 90.0f, red, 0.0f, 0.0f); },
          { { 60, 30, red }, { 60, 15, black }, { 30, 45, red }, { 30, 30, black }, { 150, 85, red }, { 150, 70, black },
            { 5, 85, black }, { 165, 85, black }, { 60, 92, black } } },

        { "strip up to an edge the curve crosses",
          [] (auto& g) { g.fillToEdge ({ { 0, 60 }, { 100, 20 }, { 200, 60 } }, 40.0f, red, 0.0f, 0.0f); },
          { { 20, 45, red }, { 20, 35, black }, { 20, 58, black }, { 100, 30, red }, { 100, 15, black }, { 100, 45, black } } },

        { "strip fading out from the curve to the edge",
          [] (auto& g) { g.fillToEdge ({ { 0, 20 }, { 200, 20 } }, 80.0f, white, 20.0f, 80.0f); },
          { { 100, 22, Colour (0xfff4f4f4) }, { 100, 50, Colour (0xff7f7f7f) }, { 100, 78, Colour (0xff060606) },
            { 100, 15, black } } },

        { "stroke",
          [] (auto& g)
          {
              juce::Path line;
              line.startNewSubPath (10.0f, 50.0f);
              line.lineTo (190.0f, 50.0f);
              g.setFill (white);
              // A 6-pixel stroke centred on y 50 covers about 47 to 53. Probes at 48 and 51 fall
              // inside it, 56 below it, and x 5 lies before the line starts.
              g.strokePath (line, juce::PathStrokeType (6.0f), {});
          },
          { { 100, 48, white }, { 100, 51, white }, { 100, 56, black }, { 5, 50, black } } },
    };

    // Built after the table, so show() happens only once every image the cases capture exists.
    DrawFixture f;
    ASSERT_TRUE (f.ready);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Stops the whole test when a frame does not arrive, because the probes would otherwise
        // read the previous case's pixels.
        ASSERT_TRUE (f.draw (c.draw));

        for (const auto& p : c.probes)
            EXPECT_TRUE (near (f.at (p.x, p.y), p.expected, 8))
                << "at " << p.x << ", " << p.y << ": " << f.at (p.x, p.y).toDisplayString (false);
    }
}

TEST (NanoVGGraphicsContext, ImageTexturesFollowTheImageNotItsAddress)
{
    SKIP_WITHOUT_DISPLAY();

    DrawFixture f;
    ASSERT_TRUE (f.ready);

    // A sub-image that starts at its parent's first pixel must not get the parent's texture.
    juce::Image parent (juce::Image::ARGB, 16, 16, true);
    parent.clear ({ 0, 0, 8, 16 }, red);
    parent.clear ({ 8, 0, 8, 16 }, green);
    // The clipped image shares its parent's pixels and starts at the same first pixel.
    const auto leftHalf = parent.getClippedImage ({ 0, 0, 8, 16 });

    ASSERT_TRUE (f.draw ([&] (auto& g)
    {
        // Scaled by 2, the parent's red half covers x 0 to 15 and its green half x 16 to 31.
        g.drawImage (parent, juce::AffineTransform::scale (2.0f));
        // Scaled by 4 at x 100, the left half covers 100 to 131, all red. Green at (128, 30) would
        // mean the parent's texture had been used.
        g.drawImage (leftHalf, juce::AffineTransform::scale (4.0f).translated (100.0f, 0.0f));
    }));
    EXPECT_TRUE (near (f.at (4, 4), red));
    EXPECT_TRUE (near (f.at (28, 4), green));
    EXPECT_TRUE (near (f.at (104, 30), red));
    EXPECT_TRUE (near (f.at (128, 30), red));

    // A new image after a freed one of the same size (the allocator likes to reuse its address).
    for (auto colour : { red, green, blue })
    {
        SCOPED_TRACE (colour.toDisplayString (false));
        // Destroyed at the end of each pass, so the next image of the same size may reuse its
        // memory. Every frame must still show its own colour at (10, 10).
        juce::Image temporary (juce::Image::ARGB, 8, 8, false);
        temporary.clear (temporary.getBounds(), colour);
        ASSERT_TRUE (f.draw ([&] (auto& g) { g.drawImage (temporary, juce::AffineTransform::scale (4.0f)); }));
        EXPECT_TRUE (near (f.at (10, 10), colour));
    }
}

TEST (NanoVGGraphicsContext, DrawsMoreDistinctImagesInOneFrameThanTheCacheHolds)
{
    SKIP_WITHOUT_DISPLAY();

    DrawFixture f;
    ASSERT_TRUE (f.ready);

    // 300 images in 20 x 15 cells of 10 x 6 pixels: the cache is trimmed while earlier images of the
    // same frame still wait to be drawn.
    std::vector<juce::Image> images;
    // Twenty columns of 10 pixels and fifteen rows of 6 pixels fill 200 x 90 of the frame.
    for (int i = 0; i < 300; ++i)
    {
        images.emplace_back (juce::Image::ARGB, 10, 6, false);
        images.back().clear (images.back().getBounds(), red);
    }

    ASSERT_TRUE (f.draw ([&] (auto& g)
    {
        for (int i = 0; i < 300; ++i)
            g.drawImage (images[(size_t) i], juce::AffineTransform::translation ((float) (i % 20) * 10.0f, (float) (i / 20) * 6.0f));
    }));

    // Probes each cell's centre. Image 41 sits in column 1 and row 2, so it is probed at (15, 15).
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE (near (f.at ((i % 20) * 10 + 5, (i / 20) * 6 + 3), red)) << "image " << i;
}

TEST (NanoVGGraphicsContext, DrawsTextWithTheEmbeddedFace)
{
    SKIP_WITHOUT_DISPLAY();

    DrawFixture f;
    ASSERT_TRUE (f.ready);

    // Counts the pixels brighter than half over the whole frame.
    auto countLitPixels = [&f]
    {
        int lit = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                lit += f.at (x, y).getBrightness() > 0.5f ? 1 : 0;
        return lit;
    };

    auto snapshot = [&f]
    {
        std::vector<juce::uint32> pixels;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                pixels.push_back (f.at (x, y).getARGB());
        return pixels;
    };

    auto drawGlyph = [&f] (int glyph)
    {
        return f.draw ([glyph] (auto& g)
        {
            g.setFill (white);
            g.setFont (juce::Font (60.0f));
            g.drawGlyph (glyph, juce::AffineTransform::translation (20.0f, 70.0f));
        });
    };

    ASSERT_TRUE (f.draw ([] (auto& g)
    {
        juce::Graphics graphics (g);
        graphics.setColour (juce::Colours::white);
        graphics.setFont (40.0f);
        graphics.drawText ("Fathom", 0, 0, 200, 100, juce::Justification::centred);
    }));
    const auto textPixels = countLitPixels();
    // Together with the bound below, shows that text was drawn without flooding the frame: between
    // 200 and half the 20000 pixels are lit.
    EXPECT_GT (textPixels, 200);
    EXPECT_LT (textPixels, 200 * 100 / 2);

    // Glyph numbers outside the face's map draw a question mark.
    ASSERT_TRUE (drawGlyph ('?'));
    const auto questionMark = snapshot();
    ASSERT_TRUE (drawGlyph (0x4e2d));
    // Compares every pixel's ARGB with the question-mark frame.
    EXPECT_EQ (snapshot(), questionMark);
    ASSERT_TRUE (drawGlyph ('A'));
    // A different glyph changes the frame, so matching snapshots above cannot come from identical
    // output for every glyph.
    EXPECT_NE (snapshot(), questionMark);
    EXPECT_GT (countLitPixels(), 100);
}

TEST (NanoVGGraphicsContext, TextIsOneDrawCallPerRunInItsPlaceAmongTheOtherDrawing)
{
    SKIP_WITHOUT_DISPLAY();

    DrawFixture f;
    ASSERT_TRUE (f.ready);

    auto litPixels = [&f] (int fromX, int toX, auto isLit)
    {
        int lit = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = fromX; x < toX; ++x)
                lit += isLit (f.at (x, y)) ? 1 : 0;
        return lit;
    };
    auto isWhite = [] (Colour c) { return c.getBrightness() > 0.5f && c.getSaturation() < 0.2f; };
    auto isRed = [] (Colour c) { return c.getRed() > 128 && c.getGreen() < 64; };

    // A run of white text, a rectangle over its left half, then red text: three draw calls after the
    // background, and the rectangle lies over the first text but under the second.
    int calls = -1;
    ASSERT_TRUE (f.draw ([&calls] (auto& g)
    {
        // Taken after the fixture's background fill, so that fill is not counted.
        const auto before = g.getDrawCallCount();
        juce::Graphics graphics (g);
        graphics.setFont (40.0f);
        graphics.setColour (juce::Colours::white);
        graphics.drawText ("Fathom", 0, 0, 200, 50, juce::Justification::centred);
        graphics.setColour (juce::Colours::blue);
        graphics.fillRect (0, 0, 100, 100);
        graphics.setColour (juce::Colours::red);
        graphics.drawText ("Fathom", 0, 50, 200, 50, juce::Justification::centred);
        // Written on the render thread; it is read only after f.draw has waited for the frame to
        // finish.
        calls = g.getDrawCallCount() - before;
    }));

    // NanoVG counts a fill as two calls: the shape and its anti-aliased fringe.
    EXPECT_EQ (calls, 1 + 2 + 1);
    // The blue rectangle covers the left half of the white text, while the red text lies over it
    // and shows on both halves.
    EXPECT_EQ (litPixels (0, 100, isWhite), 0);
    EXPECT_GT (litPixels (100, 200, isWhite), 100);
    EXPECT_GT (litPixels (0, 100, isRed), 100);
    EXPECT_GT (litPixels (100, 200, isRed), 100);
}

TEST (NanoVGGraphicsContext, ClearsItsAreaAtOnceBeneathTheFrame)
{
    SKIP_WITHOUT_DISPLAY();

    DrawFixture f;
    ASSERT_TRUE (f.ready);

    // No background of the fixture's: what is drawn before the clear stays on top of it.
    f.renderer.setDrawFunction ([] (NanoVGGraphicsContext& g)
    {
        g.setFill (red);
        g.fillRect (juce::Rectangle<float> (0, 0, 30, 30));
        g.setOrigin ({ 20, 10 });
        g.clipToRectangle ({ 0, 0, 150, 60 });
        // With origin (20, 10), the local area (-10, -10, 100, 50) becomes device (10, 0) to (110,
        // 50). Cut by the clip, device (20, 10) to (170, 70), it leaves x 20 to 109 and y 10 to 49
        // green. The earlier red square stays on top at (25, 15).
        g.clearRectangle ({ -10.0f, -10.0f, 100.0f, 50.0f }, green);
    });
    ASSERT_TRUE (f.gl.frame());

    // Pixels outside both the red square and the cleared area show the render manager's own clear
    // colour.
    const Colour managersClear (0xff555555);
    for (const auto& p : std::vector<Probe> { { 25, 15, red }, { 40, 10, green }, { 109, 49, green }, { 110, 20, managersClear },
                                              { 50, 50, managersClear }, { 19, 35, managersClear }, { 35, 5, managersClear } })
        EXPECT_TRUE (near (f.at (p.x, p.y), p.expected, 8)) << "at " << p.x << ", " << p.y << ": " << f.at (p.x, p.y).toDisplayString (false);
}

TEST (NanoVGGraphicsContext, WithoutNanoVGEveryOperationDoesNothing)
{
    // Made with no GL context current, so NanoVG cannot be created.
    juce::OpenGLContext context;
    // The context is never attached, so no GL context is current and NanoVG cannot be created.
    NanoVGGraphicsContext g (context);
    ASSERT_FALSE (g.isValid());
    EXPECT_EQ (g.getNVGContext(), nullptr);

    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Path path;
    path.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);

    // Every call below must simply return on the invalid context: the clip reports false, text
    // layout reports true, and the clip bounds end empty.
    g.beginFrame (100, 100);
    g.setOrigin ({ 1, 2 });
    g.addTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_FALSE (g.clipToRectangle ({ 0, 0, 10, 10 }));
    g.clipToPath (path, {});
    g.saveState();
    g.beginTransparencyLayer (0.5f);
    g.setFill (gradient ({ red, blue }, { 0, 0 }, { 10, 0 }));
    g.fillAll();
    g.fillPath (path, {});
    g.strokePath (path, juce::PathStrokeType (2.0f), {});
    g.drawLine ({ 0.0f, 0.0f, 5.0f, 5.0f });
    g.drawImage (image, {});
    g.setFont (juce::Font (12.0f));
    g.drawGlyph ('A', {});
    juce::AttributedString text ("text");
    EXPECT_TRUE (g.drawTextLayout (text, { 0.0f, 0.0f, 50.0f, 10.0f }));
    g.endTransparencyLayer();
    g.restoreState();
    g.endFrame();
    EXPECT_TRUE (g.getClipBounds().isEmpty());

    // The same holds when the context is driven through juce::Graphics.
    juce::Graphics graphics (g);
    graphics.drawText ("text", 0, 0, 50, 10, juce::Justification::left);
}

TEST (NanoVGGraphicsContext, ReportsAnEmptyClipUntilAScissorIsSet)
{
    SKIP_WITHOUT_DISPLAY();

    DrawFixture f;
    ASSERT_TRUE (f.ready);

    // A second graphics context on the live GL context, outside the render manager's clip.
    juce::Rectangle<int> clipWithoutScissor, clipAfterScissor;
    // Passing true blocks until the job has run on the GL thread, so both rectangles are set
    // before the checks below.
    f.gl.manager->openGLContext.executeOnGLThread ([&] (juce::OpenGLContext& context)
    {
        NanoVGGraphicsContext g (context);
        g.beginFrame (200, 100);
        clipWithoutScissor = g.getClipBounds();
        g.clipToRectangle ({ 10, 10, 50, 50 });
        clipAfterScissor = g.getClipBounds();
        g.endFrame();
    }, true);
    // Before any scissor, the reported clip is empty rather than the 200 x 100 frame. After the
    // clip, it reports exactly the given rectangle.
    EXPECT_EQ (clipWithoutScissor, juce::Rectangle<int>());
    EXPECT_EQ (clipAfterScissor, juce::Rectangle<int> (10, 10, 50, 50));
}
