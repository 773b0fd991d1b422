// Run under ThreadSanitizer: parameter changes from two threads while blocks process and the
// host saves and restores state, with the message thread announcing the changes. It runs until
// every other thread has made progress during many of the audio thread's blocks.
#include "product/FathomrigProcessor.h"
#include "support/Interleaving.h"

#include <gtest/gtest.h>
#include <thread>

TEST (ProcessorStress, ParameterChangesWhileProcessingAndSavingState)
{
    FathomrigProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    enum Worker { firstParameterThread, secondParameterThread, stateThread, messageThread, numWorkers };
    Interleaving interleaving (numWorkers);
    constexpr int enoughOverlaps = 300;
    std::atomic<bool> stop { false };
    std::atomic<bool> nonFinite { false };
    std::vector<std::thread> threads;

    const auto& params = processor.getParameters();
    for (const auto worker : { firstParameterThread, secondParameterThread })
        threads.emplace_back ([&, worker]
        {
            juce::Random random (worker + 1);
            while (! stop)
            {
                params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
                interleaving.progress (worker);
            }
        });

    threads.emplace_back ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int block = 0; ! stop; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) (block * 128 + i)));
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                if (! std::isfinite (buffer.getMagnitude (c, 0, 128)))
                    nonFinite = true;
            interleaving.observe();
        }
    });

    threads.emplace_back ([&]
    {
        for (int i = 0; ! stop; ++i)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            if (i % 10 == 0)
                processor.setStateInformation (state.getData(), (int) state.getSize());
            interleaving.progress (stateThread);
        }
    });

    // The message thread: the changes' announcements, the tree's timer and the editor's fields. A
    // bound on the rounds keeps a machine that never runs the threads side by side from looping
    // forever.
    for (int i = 0; i < 1000000 && ! interleaving.overlapped (enoughOverlaps); ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        processor.editorWidth = 600 + i % 100;
        processor.setCurrentPresetUid (juce::String (i));
        interleaving.progress (messageThread);
    }
    stop = true;
    for (auto& t : threads)
        t.join();

    for (int w = 0; w < numWorkers; ++w)
        EXPECT_GE (interleaving.getOverlaps (w), enoughOverlaps) << "worker " << w;
    EXPECT_FALSE (nonFinite);

    // No change was lost on its way to the audio thread: every target is the parameter's value.
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (auto* parameter : params)
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID();
        EXPECT_EQ (processor.getSmoother (id)->getTargetValue(),
                   processor.toProcessingValue (id, processor.parameters.getRawParameterValue (id)->load()))
            << id;
    }
    processor.releaseResources();
}
