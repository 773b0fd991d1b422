// The audio thread must never allocate, lock or wait, whatever the rest of the program does at the
// same time: an editor's meters and analysers, a host moving parameters and restoring state.
#include "product/FathomrigProcessor.h"
#include "support/Interleaving.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>
#include <thread>

TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocksNorWaits)
{
    constexpr int blockSize = 256;
    FathomrigProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    processor.createAnalysers (false); // as an open editor does

    juce::MemoryBlock states[2];
    processor.getStateInformation (states[0]);
    processor.parameters.getParameter ("drive")->setValueNotifyingHost (0.9f);
    processor.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    processor.getStateInformation (states[1]);

    cmn::LevelMeasurer::Client inputMeter, outputMeter;
    processor.inputMeasurer->addClient (&inputMeter);
    processor.outputMeasurer->addClient (&outputMeter);

    enum Worker { parameterChanges, stateRestores, meterReads, numWorkers };
    Interleaving interleaving (numWorkers);
    realtime::Counts counts;
    std::atomic<bool> stop { false };
    std::atomic<bool> nonFinite { false };
    std::vector<std::thread> threads;

    // The host's audio thread; it watches the others make progress while it processes.
    threads.emplace_back ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; ! stop; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.03f * (float) (block * blockSize + i) + (float) c));
            {
                const realtime::ScopedRealtimeSection section (counts);
                processor.processBlock (buffer, midi);
            }
            for (int c = 0; c < 2; ++c)
                if (! std::isfinite (buffer.getMagnitude (c, 0, blockSize)))
                    nonFinite = true;
            interleaving.observe();
        }
    });

    threads.emplace_back ([&] {
        juce::Random random (3);
        const auto& params = processor.getParameters();
        while (! stop)
        {
            params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
            interleaving.progress (parameterChanges);
        }
    });

    threads.emplace_back ([&] {
        for (int i = 0; ! stop; ++i)
        {
            processor.setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());
            interleaving.progress (stateRestores);
        }
    });

    // The editor's meters and spectrum view.
    threads.emplace_back ([&] {
        juce::Path path;
        while (! stop)
        {
            for (auto* meter : { &inputMeter, &outputMeter })
                for (int c = 0; c < meter->getNumValues(); ++c)
                    meter->read (c);
            if (processor.analysersHaveNewData())
                processor.createSpectrumPath (path, { 0, 0, 600, 200 }, 10.0f, false);
            interleaving.progress (meterReads);
        }
    });

    // The message thread delivers the parameter updates.
    for (int i = 0; i < 100000 && ! interleaving.overlapped (2000); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    stop = true;
    for (auto& t : threads)
        t.join();

    processor.inputMeasurer->removeClient (&inputMeter);
    processor.outputMeasurer->removeClient (&outputMeter);
    processor.releaseResources();

    for (int w = 0; w < numWorkers; ++w)
        EXPECT_GE (interleaving.getOverlaps (w), 2000) << "worker " << w << " hardly ran beside the audio thread";
    EXPECT_EQ (counts.total(), 0) << counts.describe();
    EXPECT_FALSE (nonFinite);
}
