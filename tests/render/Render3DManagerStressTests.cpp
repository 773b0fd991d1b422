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
        check (live);
        juce::Graphics g (*renderManager.getNanoVGContext());
        g.fillAll (juce::Colours::orange);
        g.setColour (juce::Colours::black);
        g.drawLine (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 2.0f);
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

TEST (Render3DManagerStress, RemovesRenderersWhileFramesAreDrawn)
{
    SKIP_WITHOUT_DISPLAY();

    GLTestWindow gl (200, 100);
    ASSERT_TRUE (gl.show());
    // Frames back to back for the length of this test: only frames in which JUCE does not repaint the
    // components run without the message manager's lock, and so only they can meet a removal.
    gl.manager->openGLContext.setContinuousRepainting (true);

    juce::Random random (12345);
    std::vector<std::unique_ptr<CheckingRenderer>> renderers;
    const auto framesBefore = gl.manager->getFrameCount();

    for (int round = 0; round < 400; ++round)
    {
        for (int i = random.nextInt (4); --i >= 0;)
        {
            auto r = std::make_unique<CheckingRenderer> (*gl.manager);
            r->setBounds (random.nextInt (180), random.nextInt (80), 20, 20);
            gl.editor.addAndMakeVisible (*r);
            renderers.push_back (std::move (r));
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (random.nextInt (3));

        // Visibility is left alone here: JUCE keeps it in the same bit-field word that the render
        // thread reads while placing a component, which ThreadSanitizer reports.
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
