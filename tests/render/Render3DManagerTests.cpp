/*
 * Tests which calls Render3DManager delivers to its renderers and what it draws. LifecycleFixture
 * owns a GLTestWindow, a CallLog and named RecordingRenderers. Each Scenario sets up a fresh
 * fixture before the window is shown. It then runs Steps whose actions show, frame, hide, remove
 * or delete renderers, and compares the calls logged for each step with an expected string.
 * Further tests read back pixels to check the clear colour, placement at each host scale, and
 * moves of a renderer and its parent.
 */
#include "GLTestWindow.h"

#include <map>

using namespace rendertest;

namespace
{
struct LifecycleFixture
{
    GLTestWindow gl;
    CallLog log;
    std::map<juce::String, std::unique_ptr<RecordingRenderer>> renderers;

    /** A renderer of the editor's size, placed inside the editor or left outside it. */
    RecordingRenderer& add (const juce::String& name, bool inside = true)
    {
        // operator[] makes the slot on first use. Adding a name again replaces the renderer
        // already held under it, and so deletes it.
        auto& r = renderers[name];
        r = std::make_unique<RecordingRenderer> (*gl.manager, log, name);
        r->setSize (20, 20);

        if (inside)
            gl.editor.addAndMakeVisible (*r);

        return *r;
    }
};

/** What the renderers hear during an action: calls outside frames, and those of the frames that start
    after the action has begun, up to the one it waited for. */
struct Step
{
    const char* what;
    std::function<void (LifecycleFixture&)> action;
    // The expected calls are listed in order as comma-separated "name event" entries. An empty
    // string means the step must produce none.
    const char* expectedCalls;
};

struct Scenario
{
    const char* name;
    std::function<void (LifecycleFixture&)> setUp; // before the window is shown
    std::vector<Step> steps;
};

// These return lambdas. An ASSERT that fails inside one returns from that lambda only, so the loop
// still compares the log for that step.
auto show() { return [] (LifecycleFixture& f) { ASSERT_TRUE (f.gl.show()); }; }
auto frame() { return [] (LifecycleFixture& f) { ASSERT_TRUE (f.gl.frame()); }; }
} // namespace

TEST (Render3DManager, DeliversCallbacksInOrderThroughTheLifecycle)
{
    SKIP_WITHOUT_DISPLAY();

    const std::vector<Scenario> scenarios {
        { "registered inside the editor, drawn from the first frame",
          [] (LifecycleFixture& f) { f.add ("A"); f.add ("B"); },
          { { "first frame", show(), "A created, B created, A render, B render" },
            { "next frame", frame(), "A render, B render" } } },

        { "registered outside the editor, drawn once moved inside",
          [] (LifecycleFixture& f) { f.add ("A", false); },
          { { "first frame", show(), "" },
            { "moved inside", [] (LifecycleFixture& f) { f.gl.editor.addAndMakeVisible (*f.renderers["A"]); f.gl.frame(); }, "A created" },
            { "next frame", frame(), "A render" } } },

        { "hidden and shown again",
          [] (LifecycleFixture& f) { f.add ("A"); },
          { { "first frame", show(), "A created, A render" },
            { "hidden", [] (LifecycleFixture& f) { f.renderers["A"]->setVisible (false); f.gl.frame(); }, "A closing" },
            { "stays hidden", frame(), "" },
            { "shown", [] (LifecycleFixture& f) { f.renderers["A"]->setVisible (true); f.gl.frame(); }, "A created" },
            { "drawn a frame later", frame(), "A render" } } },

        { "context closed and created again",
          [] (LifecycleFixture& f) { f.add ("A"); f.add ("B").setVisible (false); },
          { { "first frame", show(), "A created, A render" },
            { "window hidden", [] (LifecycleFixture& f) { f.gl.hide(); }, "A closing" },
            { "window shown", show(), "A created, A render" } } },

        { "removed while the context is live",
          [] (LifecycleFixture& f) { f.add ("A"); f.add ("B"); },
          { { "first frame", show(), "A created, B created, A render, B render" },
            { "removed: closed before removeRenderer returns",
              [] (LifecycleFixture& f) { f.gl.manager->removeRenderer (f.renderers["A"].get()); }, "A closing" },
            { "no longer drawn", frame(), "B render" } } },

        { "deleted without unregistering while the context is live",
          [] (LifecycleFixture& f) { f.add ("A"); },
          { { "first frame", show(), "A created, A render" },
            { "deleted: no call reaches the destroyed renderer",
              [] (LifecycleFixture& f)
              {
                  // B is drawn for two frames, one in which it is created and one in which it
                  // renders, so it is fully live when deleted. Its calls so far are then
                  // discarded.
                  auto& slot = f.renderers["B"];
                  slot = std::make_unique<RecordingRenderer> (*f.gl.manager, f.log, "B", false);
                  f.gl.editor.addAndMakeVisible (*slot);
                  f.gl.frame();
                  f.gl.frame();
                  f.log.take();
                  // B is deleted while the context is live. The expected empty string means not
                  // even a closing call may reach it.
                  slot.reset();
              }, "" },
            { "others still drawn", frame(), "A render" } } },

        { "registered twice, or not a renderer",
          [] (LifecycleFixture& f)
          {
              // A is offered to the manager a second time, and so is the window, which is not a
              // renderer. The first frame must still create and draw A once and ignore the window.
              f.gl.manager->addRenderer (&f.add ("A"));
              f.gl.manager->addRenderer (&f.gl.window);
          },
          { { "first frame", show(), "A created, A render" } } },
    };

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);
        LifecycleFixture f;
        scenario.setUp (f);

        for (const auto& step : scenario.steps)
        {
            SCOPED_TRACE (step.what);
            // Calls are counted from the next frame to start, so a frame already under way is left
            // out. awaitedFrame is reset so that an earlier step's value is not taken as this
            // step's end.
            const auto firstFrame = f.gl.manager->getStartedFrameCount() + 1;
            f.gl.awaitedFrame = 0;
            step.action (f);
            EXPECT_EQ (f.log.take (firstFrame, f.gl.awaitedFrame), step.expectedCalls);
        }
    }
}

TEST (Render3DManager, RemovingWithoutLiveContextDeliversNothing)
{
    SKIP_WITHOUT_DISPLAY();

    LifecycleFixture f;
    auto& a = f.add ("A");
    // A is removed before any GL context exists, so there is nothing to close. Once A is deleted,
    // showing the window must create nothing for it.
    f.gl.manager->removeRenderer (&a);
    f.renderers.clear();
    EXPECT_EQ (f.log.take(), "");

    ASSERT_TRUE (f.gl.show());
    EXPECT_EQ (f.log.take(), "");
}

TEST (Render3DManager, ClearsFrameAndPlacesRenderersAtEveryHostScale)
{
    SKIP_WITHOUT_DISPLAY();

    // This is the colour the frame is expected to hold wherever no renderer draws.
    const auto clear = juce::Colour (0xff555555);
    const auto red = juce::Colour (0xffff0000);

    struct Case
    {
        float hostScale;
        juce::Rectangle<int> expectedPixels;
    };

    // A 100 x 40 component at (10, 20) in the editor.
    for (const auto& c : { Case { 1.0f, { 10, 20, 100, 40 } }, Case { 2.0f, { 20, 40, 200, 80 } } })
    {
        SCOPED_TRACE (c.hostScale);
        GLTestWindow gl (200, 100, c.hostScale);
        CallLog log;
        RecordingRenderer r (*gl.manager, log, "A");
        r.setBounds (10, 20, 100, 40);
        gl.editor.addAndMakeVisible (r);
        r.setDrawFunction ([] (juce::NanoVGGraphicsContext& g)
        {
            juce::Graphics graphics (g);
            graphics.fillAll (juce::Colours::red);
        });

        ASSERT_TRUE (gl.show());
        ASSERT_TRUE (gl.frame());
        // The frame is the editor's size times the host scale. At 2.0, 200 by 100 becomes 400 by
        // 200.
        ASSERT_EQ (gl.manager->getFrameSize(), juce::Rectangle<int> (0, 0, juce::roundToInt (200 * c.hostScale),
                                                                     juce::roundToInt (100 * c.hostScale)));

        // These check the first and last pixels inside the scaled bounds and those just left,
        // right and below them. At scale 2, (20, 40) and (219, 119) should be red, while (19, 40),
        // (220, 119) and (20, 120) should be clear.
        const auto p = c.expectedPixels;
        EXPECT_TRUE (near (gl.manager->pixelAt (p.getX(), p.getY()), red));
        EXPECT_TRUE (near (gl.manager->pixelAt (p.getRight() - 1, p.getBottom() - 1), red));
        EXPECT_TRUE (near (gl.manager->pixelAt (p.getX() - 1, p.getY()), clear));
        EXPECT_TRUE (near (gl.manager->pixelAt (p.getRight(), p.getBottom() - 1), clear));
        EXPECT_TRUE (near (gl.manager->pixelAt (p.getX(), p.getBottom()), clear));
        EXPECT_TRUE (near (gl.manager->pixelAt (0, 0), clear));
    }
}

TEST (Render3DManager, FollowsMovesOfTheComponentAndItsParents)
{
    SKIP_WITHOUT_DISPLAY();

    const auto red = juce::Colour (0xffff0000);
    GLTestWindow gl (200, 100);
    CallLog log;
    juce::Component panel;
    // The panel starts over the whole editor, so at first the renderer's pixels match its own
    // bounds, and (15, 15) is its middle.
    panel.setBounds (0, 0, 200, 100);
    gl.editor.addAndMakeVisible (panel);
    RecordingRenderer r (*gl.manager, log, "A");
    r.setBounds (10, 10, 20, 20);
    panel.addAndMakeVisible (r);
    r.setDrawFunction ([] (juce::NanoVGGraphicsContext& g)
    {
        juce::Graphics graphics (g);
        graphics.fillAll (juce::Colours::red);
    });
    ASSERT_TRUE (gl.show());
    ASSERT_TRUE (gl.frame());
    EXPECT_TRUE (near (gl.manager->pixelAt (15, 15), red));

    // The parent moves, then the component grows and turns: each frame draws it where it now is.
    panel.setTopLeftPosition (100, 40);
    // With the panel at (100, 40), the renderer covers x from 110 to 130 and y from 50 to 70, so
    // (115, 55) is inside. The old spot must no longer be red.
    ASSERT_TRUE (gl.frame());
    EXPECT_TRUE (near (gl.manager->pixelAt (115, 55), red));
    EXPECT_FALSE (near (gl.manager->pixelAt (15, 15), red));

    r.setSize (40, 20);
    ASSERT_TRUE (gl.frame());
    // Grown to 40 wide, the renderer now reaches x 150, so (145, 55) lies in the new part.
    EXPECT_TRUE (near (gl.manager->pixelAt (145, 55), red));

    r.setTransform (juce::AffineTransform::translation (-100.0f, 0.0f));
    ASSERT_TRUE (gl.frame());
    // The translation of -100 moves it to x 10 to 50, so (15, 55) is red only if the component's
    // transform is applied.
    EXPECT_TRUE (near (gl.manager->pixelAt (15, 55), red));
}
