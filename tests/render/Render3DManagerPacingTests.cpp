#include "GLTestWindow.h"
#include "tests/support/ExposureCounter.h"

#include <X11/Xlib.h>

using namespace rendertest;
using Decision = juce::Render3DManager::FrameDecision;

TEST (Render3DManagerPacing, DecidesFromChangesScreenAndTheLastFrame)
{
    const auto period = 1000.0 / 60.0;

    struct Case
    {
        const char* what;
        bool changed, onScreen;
        double sinceLastFrame;
        Decision expected;
    };
    for (const auto& c : { Case { "nothing changed", false, true, 1000.0, Decision::none },
                           Case { "nothing changed, off screen", false, false, 1000.0, Decision::none },
                           Case { "changed off screen: kept for later", true, false, 1000.0, Decision::later },
                           Case { "changed just after a frame started", true, true, 5.0, Decision::later },
                           Case { "changed, a tick after the last frame", true, true, 13.0, Decision::now },
                           Case { "changed, long after", true, true, 1000.0, Decision::now } })
        EXPECT_EQ (juce::Render3DManager::decideFrame (c.changed, c.onScreen, c.sinceLastFrame, period), c.expected) << c.what;

    struct Rate
    {
        std::optional<double> displayHz;
        bool software;
        double framesPerSecond;
    };
    // The display's rate when it is known, never above 60 frames a second, nor above about 30 when
    // the frames are drawn on the CPU.
    for (const auto& r : { Rate { std::nullopt, false, 60.0 }, Rate { 0.0, false, 60.0 }, Rate { 30.0, false, 30.0 },
                           Rate { 59.94, false, 59.94 }, Rate { 144.0, false, 60.0 }, Rate { std::nullopt, true, 32.0 },
                           Rate { 144.0, true, 32.0 }, Rate { 24.0, true, 24.0 } })
        EXPECT_DOUBLE_EQ (juce::Render3DManager::framePeriodMs (r.displayHz, r.software), 1000.0 / r.framesPerSecond)
            << r.displayHz.value_or (-1.0) << (r.software ? " on the CPU" : "");
}

TEST (Render3DManagerPacing, KnowsTheRenderersThatDrawOnTheCpu)
{
    struct Case
    {
        const char* glRenderer;
        bool software;
    };
    for (const auto& c : { Case { "llvmpipe (LLVM 15.0.6, 256 bits)", true }, Case { "softpipe", true },
                           Case { "Software Rasterizer", true }, Case { "Mesa X11 swrast", true },
                           Case { "GDI Generic", true }, Case { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
                           Case { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
                           Case { "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false }, Case { "", false } })
        EXPECT_EQ (juce::Render3DManager::isSoftwareRenderer (c.glRenderer), c.software) << c.glRenderer;
}

namespace
{
struct PacedFixture
{
    GLTestWindow gl { 200, 100, 1.0f, GLTestWindow::Frames::managersOwn };
    CallLog log;
    RecordingRenderer renderer { *gl.manager, log, "A" };
    test_support::ExposureCounter exposures;

    PacedFixture()
    {
        renderer.setSize (20, 20);
        gl.editor.addAndMakeVisible (renderer);
    }

    /** Lets the frame clock tick a number of times. */
    bool ticks (int count)
    {
        const auto target = renderer.changeQueries + count;
        return waitUntil ([&] { return renderer.changeQueries >= target; });
    }

    /** The frames drawn while the clock ticks ten times, less the one asked for at the end, which
        every frame the clock asked for has finished before. Counted again when the X server exposed
        the window meanwhile, which draws a frame of its own. */
    int framesWhileTicking()
    {
        exposures.watch (gl.window);
        return exposures.measureUnexposed ([&]
        {
            const auto before = gl.manager->getFrameCount();
            EXPECT_TRUE (ticks (10));
            EXPECT_TRUE (gl.frame());
            return gl.manager->getFrameCount() - before - 1;
        });
    }

    /** Waits until the frames that showing the window or a change asked for are over: JUCE's for
        the window's first exposure, the manager's for a renderer just made active. */
    bool settle()
    {
        return waitUntil ([&] { return framesWhileTicking() == 0; });
    }
};
} // namespace

TEST (Render3DManagerPacing, DrawsFramesOnlyWhileARendererChanges)
{
    SKIP_WITHOUT_DISPLAY();

    PacedFixture f;
    ASSERT_TRUE (f.gl.show());
    ASSERT_TRUE (f.settle());
    EXPECT_EQ (f.framesWhileTicking(), 0) << "at rest";

    // A changing renderer is drawn with no one asking for frames.
    f.renderer.changing = true;
    const auto before = f.gl.manager->getFrameCount();
    EXPECT_TRUE (waitUntil ([&] { return f.gl.manager->getFrameCount() >= before + 5; }));

    f.renderer.changing = false;
    ASSERT_TRUE (f.settle());
    EXPECT_EQ (f.framesWhileTicking(), 0) << "at rest again";
}

TEST (Render3DManagerPacing, DrawsNoFrameWhileTheEditorIsNotOnScreen)
{
    SKIP_WITHOUT_DISPLAY();

    // The window unmapped behind JUCE's back, as a window manager does when it iconifies it.
    auto setMapped = [] (PacedFixture& f, bool mapped)
    {
        auto* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        const auto window = (::Window) f.gl.window.getPeer()->getNativeHandle();
        if (mapped)
            XMapWindow (display, window);
        else
            XUnmapWindow (display, window);
        XSync (display, False);
        XCloseDisplay (display);
    };

    struct Case
    {
        const char* what;
        std::function<void (PacedFixture&, bool)> show;
    };
    for (const auto& c : { Case { "window unmapped", setMapped },
                           Case { "editor hidden", [] (PacedFixture& f, bool visible) { f.gl.editor.setVisible (visible); } } })
    {
        SCOPED_TRACE (c.what);
        PacedFixture f;
        ASSERT_TRUE (f.gl.show());
        f.renderer.changing = true;

        c.show (f, false);
        for (int i = 0; i < 20; ++i)
        {
            ASSERT_TRUE (f.ticks (1));
            EXPECT_NE (f.gl.manager->checkForFrame(), Decision::now);
        }

        // Drawn again once it is back, with no one else asking for frames.
        c.show (f, true);
        const auto before = f.gl.manager->getFrameCount();
        EXPECT_TRUE (waitUntil ([&] { return f.gl.manager->getFrameCount() >= before + 5; }));
    }
}
