/*
 * Checks that NanoVGOpenGLContext holds a NanoVG graphics context while a GL context is live.
 * ProbeRenderer, set as the OpenGL renderer, records getNanoVGContext and the viewport in each
 * callback and counts the callbacks. ContextFixture attaches the context to a 120 by 80 window
 * with continuous repainting off, and detaches it when destroyed. The tests hide and reshow the
 * window, detach a context that was never shown, and run createNanoVGContext again on the GL
 * thread.
 */
#include "GLTestWindow.h"

using namespace rendertest;

namespace
{
/** Records what the context offers its renderer at each callback. */
struct ProbeRenderer : public juce::OpenGLRenderer
{
    explicit ProbeRenderer (juce::NanoVGOpenGLContext& c) : context (c) {}

    void newOpenGLContextCreated() override
    {
        auto* g = context.getNanoVGContext();
        createdWith = g;
        // Validity is sampled here, inside the callback that follows GL creation, so the test can
        // check it later from its own thread.
        createdValid = g != nullptr && g->isValid();
        ++created;
    }

    void renderOpenGL() override
    {
        viewport = context.getViewportArea();
        renderingWith = context.getNanoVGContext();
        ++frames;
    }

    void openGLContextClosing() override
    {
        closingWith = context.getNanoVGContext();
        ++closed;
    }

    juce::NanoVGOpenGLContext& context;
    // These are atomic because the callbacks write them on the render thread while the test reads
    // them from its own thread.
    std::atomic<juce::NanoVGGraphicsContext*> createdWith { nullptr }, closingWith { nullptr }, renderingWith { nullptr };
    std::atomic<bool> createdValid { false };
    std::atomic<int> created { 0 }, closed { 0 }, frames { 0 };
    juce::Rectangle<int> viewport;
};

/** Lets a test initialise the graphics context again, as a second GL initialisation would. */
struct TestContext : juce::NanoVGOpenGLContext
{
    using NanoVGOpenGLContext::createNanoVGContext;
};

struct ContextFixture
{
    ContextFixture()
    {
        window.setSize (120, 80);
        context.setRenderer (&probe);
        context.setContinuousRepainting (false);
        context.attachTo (window);
    }

    ~ContextFixture()
    {
        context.detach();
    }

    bool show()
    {
        return showAndWaitForFrame (window, [this] { return probe.frames.load(); });
    }

    juce::Component window;
    // The context is declared before probe, so probe's reference binds to a constructed context.
    // The destructor's detach ends the callbacks before either member is destroyed.
    TestContext context;
    ProbeRenderer probe { context };
};
} // namespace

TEST (NanoVGOpenGLContext, OwnsAGraphicsContextWhileTheRenderThreadHasGL)
{
    SKIP_WITHOUT_DISPLAY();

    ContextFixture f;
    ASSERT_TRUE (f.show());
    EXPECT_NE (f.probe.createdWith.load(), nullptr);
    EXPECT_TRUE (f.probe.createdValid);
    EXPECT_EQ (f.probe.viewport, juce::Rectangle<int> (0, 0, 120, 80));

    // Hidden: the context shuts down, still offering the graphics context while closing.
    f.window.setVisible (false);
    // This asserts right after setVisible: hiding must close the GL context before that call
    // returns.
    ASSERT_EQ (f.probe.closed, 1);
    EXPECT_EQ (f.probe.closingWith.load(), f.probe.createdWith.load());
    EXPECT_EQ (f.context.getNanoVGContext(), nullptr);

    // Shown again: a fresh graphics context for the new GL context.
    const int framesBefore = f.probe.frames;
    f.window.setVisible (true);
    ASSERT_TRUE (waitUntil ([&] { return f.probe.frames > framesBefore; }));
    EXPECT_EQ (f.probe.created, 2);
    EXPECT_TRUE (f.probe.createdValid);

    f.context.detach();
    EXPECT_EQ (f.probe.closed, 2);
    EXPECT_EQ (f.context.getNanoVGContext(), nullptr);
}

// There is no display check, because the window is never shown and no GL context is needed.
TEST (NanoVGOpenGLContext, DetachingAContextNeverShownCreatesNothing)
{
    ContextFixture f;
    f.context.detach();
    EXPECT_EQ (f.probe.created, 0);
    EXPECT_EQ (f.probe.closed, 0);
    EXPECT_EQ (f.context.getNanoVGContext(), nullptr);
}

TEST (NanoVGOpenGLContext, ASecondInitialisationKeepsTheFreshGraphicsContext)
{
    SKIP_WITHOUT_DISPLAY();

    ContextFixture f;
    ASSERT_TRUE (f.show());
    auto* first = f.context.getNanoVGContext();
    ASSERT_NE (first, nullptr);

    std::atomic<juce::NanoVGGraphicsContext*> fresh { nullptr };
    std::atomic<bool> valid { false };
    // The true argument blocks until the lambda has run on the GL thread, so fresh and valid are
    // set by the time the call returns.
    f.context.executeOnGLThread ([&] (juce::OpenGLContext&)
    {
        f.context.createNanoVGContext();
        fresh = f.context.getNanoVGContext();
        valid = fresh != nullptr && fresh.load()->isValid();
    }, true);
    ASSERT_NE (fresh.load(), nullptr);
    EXPECT_NE (fresh.load(), first) << "the earlier one is replaced";
    EXPECT_TRUE (valid);

    // Frames go on with it; shutting down deletes it once.
    const int framesBefore = f.probe.frames;
    // Continuous repainting is off, so this test asks for a repaint explicitly.
    f.context.triggerRepaint();
    ASSERT_TRUE (waitUntil ([&] { return f.probe.frames > framesBefore; }));
    EXPECT_EQ (f.probe.renderingWith.load(), fresh.load());
    f.context.detach();
    EXPECT_EQ (f.probe.closingWith.load(), fresh.load());
    EXPECT_EQ (f.context.getNanoVGContext(), nullptr);
}
