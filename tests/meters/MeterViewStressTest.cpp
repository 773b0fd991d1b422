// Meters and spectrum views made and deleted while frames draw them, audio plays and the analysers
// come and go: clean under AddressSanitizer and ThreadSanitizer.
#include "cmn/editor/PluginStatusBar.h"
#include "cmn/meters/SpectrumPanel.h"
#include "processor/TestProcessor.h"
#include "render/GLTestWindow.h"

#include <atomic>

using namespace rendertest;

namespace
{
/** Both analysers with spectra and peak levels, so the level histories are drawn as well. */
class AnalysingProcessor : public TestProcessor
{
public:
    int getAnalyserFlags() override { return 0x27; }
};

/** Feeds a loud, changing signal through the processor as fast as the audio thread of a host would. */
class Player : public juce::Thread
{
public:
    explicit Player (TestProcessor& p) : juce::Thread ("test audio"), processor (p) { startThread(); }
    ~Player() override { stopThread (5000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);

        while (! threadShouldExit())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

            processor.processBlock (buffer, midi);
            ++blocks;
            juce::Thread::sleep (1);
        }
    }

    std::atomic<int> blocks { 0 };

private:
    TestProcessor& processor;
};
/** Drawn first in each frame; when armed it holds that frame for a while, with the rest of the frame's
    draw list already taken. */
class HoldingRenderer : public juce::Component,
                        public juce::Renderer3D
{
public:
    explicit HoldingRenderer (juce::Render3DManager& manager) : Renderer3D (manager) { manager.addRenderer (this); }
    ~HoldingRenderer() override { renderManager.removeRenderer (this); }

    void contextCreated() override {}
    void contextClosing() override {}

    void render3D() override
    {
        if (armed.exchange (false))
        {
            holding.signal();
            juce::Thread::sleep (200);
        }
    }

    std::atomic<bool> armed { false };
    juce::WaitableEvent holding;
};
} // namespace

TEST (MeterViewStress, AViewDeletedWhileAFrameIsUnderWayIsNotDrawnHalfDestroyed)
{
    SKIP_WITHOUT_DISPLAY();

    AnalysingProcessor processor;
    processor.createAnalysers (false);

    GLTestWindow gl (400, 300);
    HoldingRenderer holder (*gl.manager);
    holder.setBounds (0, 0, 10, 10);
    gl.editor.addAndMakeVisible (holder);
    ASSERT_TRUE (gl.show());
    // Frames that paint no component run without the message manager's lock: the view can be deleted
    // while one of them is under way.
    gl.manager->openGLContext.setContinuousRepainting (true);

    for (int kind = 0; kind < 5; ++kind)
    {
        std::unique_ptr<juce::Component> view;
        switch (kind)
        {
            case 0: view = std::make_unique<cmn::SpectrumComp> (processor, *gl.manager); break;
            case 1: view = std::make_unique<cmn::SpectrumPanel> (processor, *gl.manager); break;
            case 2: view = std::make_unique<cmn::PluginStatusBar> (processor, *gl.manager, &gl.editor); break;
            case 3: view = std::make_unique<cmn::VUMeter> (*gl.manager, &gl.editor, "OUT", juce::Colours::yellow); break;
            default: view = std::make_unique<cmn::LevelFader> (*gl.manager); break;
        }

        view->setBounds (20, 20, 300, 200);
        gl.editor.addAndMakeVisible (*view);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // The frame stops in the holder with the view on its list; the view is deleted meanwhile. Its
        // destructor must keep the frame from drawing it until it is gone from the list.
        holder.armed = true;
        ASSERT_TRUE (waitUntil ([&] { return holder.holding.wait (0); }));
        view.reset();

        const auto frames = gl.manager->getFrameCount();
        EXPECT_TRUE (waitUntil ([&] { return gl.manager->getFrameCount() > frames; })) << kind;
    }

    gl.manager->openGLContext.setContinuousRepainting (false);
}

TEST (MeterViewStress, ViewsComeAndGoWhileFramesDrawThem)
{
    SKIP_WITHOUT_DISPLAY();

    AnalysingProcessor processor;
    processor.deliverUpdates();
    processor.prepareToPlay (48000.0, 256);
    processor.createAnalysers (false);

    GLTestWindow gl (400, 300);
    ASSERT_TRUE (gl.show());
    // Frames back to back: only frames in which JUCE does not repaint the components run without the
    // message manager's lock, and so only they can meet a view being deleted.
    gl.manager->openGLContext.setContinuousRepainting (true);

    juce::Random random (4321);
    std::vector<std::unique_ptr<juce::Component>> views;
    {
        Player player (processor);

        for (int round = 0; round < 100; ++round)
        {
            for (int i = random.nextInt (3); --i >= 0;)
            {
                std::unique_ptr<juce::Component> view;

                switch (random.nextInt (5))
                {
                    case 0: view = std::make_unique<cmn::SpectrumComp> (processor, *gl.manager); break;
                    case 1: view = std::make_unique<cmn::SpectrumPanel> (processor, *gl.manager); break;
                    case 2: view = std::make_unique<cmn::PluginStatusBar> (processor, *gl.manager, &gl.editor); break;
                    case 3:
                    {
                        auto meter = std::make_unique<cmn::VUMeter> (*gl.manager, &gl.editor, "INP", juce::Colours::blue);
                        meter->setMeasurer (processor.inputMeasurer);
                        view = std::move (meter);
                        break;
                    }
                    default:
                    {
                        auto fader = std::make_unique<cmn::LevelFader> (*gl.manager);
                        fader->setMeasurer (processor.outputMeasurer);
                        view = std::move (fader);
                        break;
                    }
                }

                // Placed before it joins the editor: the render thread only sees it from then on.
                view->setBounds (random.nextInt (200), random.nextInt (200), 50 + random.nextInt (200), 30 + random.nextInt (100));
                gl.editor.addAndMakeVisible (*view);
                views.push_back (std::move (view));
            }

            // Meter timers and frames run here; at least one frame draws this round's views, however
            // slowly a busy machine draws them.
            const auto framesThisRound = gl.manager->getFrameCount();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (random.nextInt (25));
            ASSERT_TRUE (waitUntil ([&] { return gl.manager->getFrameCount() > framesThisRound; }, 60000)) << round;

            for (auto it = views.begin(); it != views.end();)
                it = random.nextInt (3) == 0 ? views.erase (it) : it + 1;

            // The host deactivates with the editor open, and the editor is opened again.
            if (round % 20 == 5)
                processor.destroyAnalysers();
            if (round % 20 == 15)
                processor.createAnalysers (false);

            if (round == 60)
            {
                gl.hide();
                ASSERT_TRUE (gl.show());
            }
        }

        views.clear();
        EXPECT_GT (player.blocks.load(), 0);
    }

    gl.manager->openGLContext.setContinuousRepainting (false);
}
