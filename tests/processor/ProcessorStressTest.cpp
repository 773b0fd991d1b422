// Run under ThreadSanitizer: parameter changes from two threads while blocks process and the
// host saves and restores state, with the message thread delivering the updates.
#include "product/FathomrigProcessor.h"
#include <gtest/gtest.h>
#include <thread>

TEST (ProcessorStress, ParameterChangesWhileProcessingAndSavingState)
{
    FathomrigProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    std::atomic<int> running { 0 };
    std::atomic<bool> nonFinite { false };
    std::vector<std::thread> threads;

    auto start = [&] (auto body)
    {
        ++running;
        threads.emplace_back ([&running, body]
        {
            body();
            --running;
        });
    };

    const auto& params = processor.getParameters();
    for (int seed = 1; seed <= 2; ++seed)
        start ([&params, seed]
        {
            juce::Random random (seed);
            for (int i = 0; i < 4000; ++i)
                params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
        });

    start ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int block = 0; block < 3000; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) (block * 128 + i)));
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        nonFinite = true;
        }
    });

    start ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            if (i % 10 == 0)
                processor.setStateInformation (state.getData(), (int) state.getSize());
        }
    });

    // The message thread: asynchronous updates, the tree's timer and the editor's fields.
    for (int i = 0; running > 0 && i < 200000; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        processor.editorWidth = 600 + i % 100;
        processor.setCurrentPresetUid (juce::String (i));
    }

    for (auto& t : threads)
        t.join();
    EXPECT_FALSE (nonFinite);
    processor.releaseResources();
}
