// The product editor opened and closed while audio runs and a host thread saves the state, with the
// user dragging the panel, resizing, turning knobs and closing the editor with the menu sliding in
// and actions still posted: no crash, no race, no leak, and every size and position the host saves
// is one the editor could have stored. And the editors of several processors opened and closed
// together, over and over: no hang, no crash, no callback to a renderer that has gone.
#include "AudioThread.h"
#include "EditorTestSupport.h"
#include "cmn/editor/ParamRotaryKnob.h"
#include "cmn/editor/PluginEditor.h"
#include "render/GLTestWindow.h"

#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using namespace editortest;

/** Runs a step over and over on its own thread until destroyed. */
struct Worker
{
    template <typename Step>
    explicit Worker (Step step) : thread ([this, step]() mutable { while (! stop) step(); })
    {
    }
    ~Worker()
    {
        stop = true;
        thread.join();
    }
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace

TEST (EditorStress, OpenAndCloseWhileAudioRunsAndTheHostSavesState)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    std::unique_ptr<cmn::PluginProcessor> processor (dynamic_cast<cmn::PluginProcessor*> (createPluginFilter()));
    ASSERT_NE (processor, nullptr);
    AudioThread audio (*processor);
    std::atomic<int> badStates { 0 };
    Worker host ([&]
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        const auto* other = xml != nullptr ? xml->getChildByName ("otherState") : nullptr;
        if (other == nullptr)
        {
            ++badStates;
            return;
        }
        const auto width = other->getIntAttribute ("wnd.x"), height = other->getIntAttribute ("wnd.y");
        const auto x = other->getDoubleAttribute ("ctrl.x"), y = other->getDoubleAttribute ("ctrl.y");
        const auto sizeOk = [] (int size) { return size == -1 || (size >= 406 && size <= 10000); };
        const auto positionOk = [] (double p) { return p >= 0.0 && p <= 1.0; };
        if (! (sizeOk (width) && sizeOk (height) && positionOk (x) && positionOk (y)))
            ++badStates;
        processor->parameters.getParameter ("bass")->setValueNotifyingHost ((float) (audio.blocks.load() % 100) / 100.0f);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = openEditor (*processor);
        auto* pluginEditor = dynamic_cast<cmn::PluginEditor*> (editor.get());
        ASSERT_NE (pluginEditor, nullptr);

        // A GL-drawn view in the editor shows that the render manager draws frames.
        rendertest::CallLog log;
        rendertest::RecordingRenderer probe (pluginEditor->getRenderManager(), log, "probe");
        probe.setBounds (0, 40, 10, 10);
        editor->addAndMakeVisible (probe);
        bool drawn = false;
        ASSERT_TRUE (pumpUntil ([&] { return drawn = drawn || log.take().contains ("probe render"); }, 1000));

        auto* panel = pluginEditor->getControlPanel();
        const auto from = panel->getBounds().getCentre();
        drag (*editor, from, from + juce::Point<int> (round * 30 - 150, round * 10));
        editor->setSize (973 + round * 20, 480 + round * 10);
        for (auto* control : panel->getControls())
            if (auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (control))
                knob->getSlider().setValue (round * 10.0, juce::sendNotificationSync);
        pump (20);

        // What the user started just before closing: the menu sliding in, a chosen menu row and
        // toolbar clicks whose actions are posted. None of it may reach the editor once it is gone.
        pluginEditor->getSidePanel()->showPanel (true);
        pluginEditor->selectedRowsChanged (0);
        pluginEditor->getToolbar()->getSaveAsButton().onClick();
        pluginEditor->getToolbar()->getDeleteButton().onClick();

        editor->removeChildComponent (&probe);
    }
    // The last posted actions and slides run while the sanitizers watch.
    pump (400);

    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_TRUE (audio.finite.load());
    EXPECT_EQ (badStates.load(), 0);
    EXPECT_EQ (processor->editorWidth.load(), 973 + 9 * 20);
}

TEST (EditorStress, EditorsOfSeveralProcessorsOpenAndCloseTogetherWhileAudioRuns)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    // Up to four processors in one process, as a host with several bass tracks has them, all playing.
    // Their editors share JUCE's one render thread. Each round opens two to four editors at once and
    // closes them in a random order, half of them taken off the screen first, as hosts do before
    // deleting an editor: every other round once each has drawn through OpenGL, otherwise after a
    // random few milliseconds, while their GL contexts may still be starting.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int rounds = 15; // each round takes some ten times as long
#else
    constexpr int rounds = 200;
#endif
    constexpr int processorCount = 4;
    std::vector<std::unique_ptr<juce::AudioProcessor>> processors;
    std::vector<std::unique_ptr<AudioThread>> audio;
    for (int i = 0; i < processorCount; ++i)
    {
        processors.emplace_back (createPluginFilter());
        audio.push_back (std::make_unique<AudioThread> (*processors.back()));
    }

    juce::Random random;
    SCOPED_TRACE ("seed " + juce::String (random.getSeed()));

    struct Open
    {
        /** The probe's calls so far but its frames. */
        juce::String callsButRenders()
        {
            calls.addTokens (log.take(), ",", {});
            calls.trim();
            calls.removeEmptyStrings();
            calls.removeString ("probe render");
            return calls.joinIntoString (", ");
        }

        bool hasDrawn()
        {
            const auto taken = log.take();
            calls.addTokens (taken, ",", {});
            return drawn = drawn || taken.contains ("probe render");
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        rendertest::CallLog log;
        juce::StringArray calls;
        bool drawn = false;
        std::unique_ptr<rendertest::RecordingRenderer> probe;
    };

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        const auto count = 2 + random.nextInt (processorCount - 1);
        std::vector<std::unique_ptr<Open>> open;
        for (int i = 0; i < count; ++i)
        {
            auto o = std::make_unique<Open>();
            o->editor = openEditor (*processors[(size_t) i]);
            auto* pluginEditor = dynamic_cast<cmn::PluginEditor*> (o->editor.get());
            ASSERT_NE (pluginEditor, nullptr);
            o->probe = std::make_unique<rendertest::RecordingRenderer> (pluginEditor->getRenderManager(), o->log, "probe");
            o->probe->setBounds (0, 40, 10, 10);
            o->editor->addAndMakeVisible (*o->probe);
            open.push_back (std::move (o));
        }

        if (round % 2 == 0)
        {
            for (auto& o : open)
                ASSERT_TRUE (pumpUntil ([&] { return o->hasDrawn(); }, 6000)) << "an editor drew no frame";
        }
        else
        {
            pump (random.nextInt (30));
        }

        std::vector<size_t> order (open.size());
        std::iota (order.begin(), order.end(), size_t { 0 });
        std::shuffle (order.begin(), order.end(), std::mt19937 ((unsigned) random.nextInt()));
        for (const auto index : order)
        {
            auto& o = *open[index];
            if (random.nextBool())
                o.editor->removeFromDesktop();
            o.probe.reset();
            const auto calls = o.callsButRenders();
            EXPECT_TRUE (calls.isEmpty() || calls == "probe created, probe closing")
                << calls << ": a probe that was started is closed once, when it leaves or before";
            o.editor.reset();
        }
    }

    for (auto& thread : audio)
    {
        EXPECT_GT (thread->blocks.load(), 0);
        EXPECT_TRUE (thread->finite.load());
    }
}
