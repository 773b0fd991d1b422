#include "GLTestWindow.h"

#include <atomic>

using namespace rendertest;

namespace
{
std::atomic<int> violations { 0 };

/** Checks the callback protocol: created and closing alternate, render only in between, nothing
    after removeRenderer has returned. Draws a little through NanoVG each frame. */
class CheckingRenderer : public juce::Component,
                         public juce::Renderer3D
{
public:
    explicit CheckingRenderer (juce::Render3DManager& manager) : Renderer3D (manager)
    {
        manager.addRenderer (this);
    }

    ~CheckingRenderer() override
    {
        renderManager.removeRenderer (this);
        removed = true;

        if (live)
            ++violations;
    }

    void contextCreated() override { check (! live); live = true; }
    void contextClosing() override { check (live); live = false; }

    void render3D() override
    {
        // Draws without reading the component, which the message thread is moving meanwhile.
        check (live);
        juce::Graphics g (*renderManager.getNanoVGContext());
        g.fillAll (juce::Colours::orange);
        g.setColour (juce::Colours::black);
        g.drawLine (0.0f, 0.0f, 20.0f, 20.0f, 2.0f);
    }

private:
    void check (bool expected)
    {
        if (! expected || removed)
            ++violations;
    }

    std::atomic<bool> live { false }, removed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckingRenderer)
};
} // namespace

TEST (Render3DManagerStress, MovesHidesAndRemovesRenderersWhileFramesAreDrawn)
{
    SKIP_WITHOUT_DISPLAY();

    GLTestWindow gl (200, 100);
    ASSERT_TRUE (gl.show());
    // Frames back to back for the length of this test: only frames in which JUCE does not repaint the
    // components run without the message manager's lock, and so only they can meet a change.
    gl.manager->openGLContext.setContinuousRepainting (true);

    // Some renderers sit in a panel of their own, which moves with them inside.
    juce::Component panel;
    panel.setBounds (20, 10, 150, 80);
    gl.editor.addAndMakeVisible (panel);

    juce::Random random (12345);
    std::vector<std::unique_ptr<CheckingRenderer>> renderers;
    const auto framesBefore = gl.manager->getFrameCount();

    for (int round = 0; round < 400; ++round)
    {
        for (int i = random.nextInt (4); --i >= 0;)
        {
            auto r = std::make_unique<CheckingRenderer> (*gl.manager);
            r->setBounds (random.nextInt (180), random.nextInt (80), 20, 20);
            (random.nextBool() ? gl.editor : panel).addAndMakeVisible (*r);
            renderers.push_back (std::move (r));
        }

        // Moved, resized, turned, hidden and shown, and taken out and back in, between frames.
        for (auto& r : renderers)
        {
            switch (random.nextInt (8))
            {
                case 0: r->setTopLeftPosition (random.nextInt (180), random.nextInt (80)); break;
                case 1: r->setSize (5 + random.nextInt (40), 5 + random.nextInt (40)); break;
                case 2: r->setTransform (juce::AffineTransform::rotation (random.nextFloat(), 10.0f, 10.0f)); break;
                case 3: r->setVisible (! r->isVisible()); break;
                case 4: (r->getParentComponent() == &panel ? gl.editor : panel).addAndMakeVisible (*r); break;
                default: break;
            }
        }
        if (round % 10 == 0)
            panel.setTopLeftPosition (random.nextInt (50), random.nextInt (20));

        // At least one frame in every round, however slow the render thread: removing a renderer does
        // not wait for one.
        const auto framesSoFar = gl.manager->getFrameCount();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (random.nextInt (3));
        ASSERT_TRUE (waitUntil ([&] { return gl.manager->getFrameCount() > framesSoFar; }));

        for (auto it = renderers.begin(); it != renderers.end();)
            it = random.nextInt (3) == 0 ? renderers.erase (it) : it + 1;

        if (round % 100 == 99)
        {
            gl.hide();
            ASSERT_TRUE (gl.show());
        }
    }

    renderers.clear();
    gl.manager->openGLContext.setContinuousRepainting (false);

    EXPECT_EQ (violations, 0);
    EXPECT_GT (gl.manager->getFrameCount() - framesBefore, 100);
}
