// The audio thread must never allocate, lock or wait, whatever the rest of the program does at the
// same time: an editor's meters, and its analysers being made and deleted as it opens and closes; a
// host moving parameters, switching bypass and restoring state; and blocks of any length.
#include "product/FathomrigProcessor.h"
#include "support/Interleaving.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace
{
/** Tells which way the bypass crossfade is running. */
class ObservedProcessor : public FathomrigProcessor
{
public:
    bool isFadingTowards (float target) const { return bypassFade.isSmoothing() && bypassFade.getTargetValue() == target; }
};

/** Every length from 1 to 64, lengths around the prepared size and the largest, then random ones:
    the length changes from each block to the next. */
int blockLength (int block, int preparedSize, int largest, juce::Random& random)
{
    const int chosen[] = { 127, 128, 255, 256, preparedSize - 1, preparedSize, preparedSize + 1, 2 * preparedSize + 5,
                           largest - 1, largest };
    if (block < 64)
        return block + 1;
    if (block < 64 + (int) std::size (chosen))
        return chosen[block - 64];
    return 1 + random.nextInt (largest);
}
} // namespace

TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocksNorWaits)
{
    // JUCE lets a host send blocks longer than the size it prepared for.
    constexpr int preparedSize = 1024, largestBlock = 4096;
    ObservedProcessor processor;
    processor.prepareToPlay (48000.0, preparedSize);
    processor.createAnalysers (false); // as an open editor does

    juce::MemoryBlock states[2];
    processor.getStateInformation (states[0]);
    processor.parameters.getParameter ("drive")->setValueNotifyingHost (0.9f);
    processor.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    processor.getStateInformation (states[1]);

    cmn::LevelMeasurer::Client inputMeter, outputMeter;
    processor.inputMeasurer->addClient (&inputMeter);
    processor.outputMeasurer->addClient (&outputMeter);

    enum Worker { parameterChanges, bypassSwitches, stateRestores, meterReads, analyserSwitches, numWorkers };
    Interleaving interleaving (numWorkers);
    realtime::Counts counts;
    std::atomic<bool> stop { false };
    std::atomic<bool> nonFinite { false };
    std::atomic<int> blocksDone { 0 }, blocksFadingIn { 0 }, blocksFadingOut { 0 };
    std::set<int> lengths;
    std::vector<std::thread> threads;

    // The host's audio thread; it watches the others make progress while it processes.
    threads.emplace_back ([&] {
        juce::AudioBuffer<float> storage (2, largestBlock);
        juce::MidiBuffer midi;
        juce::Random random (7);
        for (int block = 0; ! stop; ++block)
        {
            const auto length = blockLength (block, preparedSize, largestBlock, random);
            juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, length);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.03f * (float) (block * 64 + i) + (float) c));
            {
                const realtime::ScopedRealtimeSection section (counts);
                processor.processBlock (buffer, midi);
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    nonFinite = nonFinite || ! std::isfinite (buffer.getSample (c, i));
            lengths.insert (length);
            blocksFadingIn += processor.isFadingTowards (1.0f) ? 1 : 0;
            blocksFadingOut += processor.isFadingTowards (0.0f) ? 1 : 0;
            ++blocksDone;
            interleaving.observe();
        }
    });

    threads.emplace_back ([&] {
        juce::Random random (3);
        const auto& params = processor.getParameters();
        auto* bypass = processor.getBypassParameter();
        while (! stop)
        {
            if (auto* param = params[random.nextInt (params.size())]; param != bypass)
                param->setValueNotifyingHost (random.nextFloat());
            interleaving.progress (parameterChanges);
        }
    });

    // Bypass goes on and off every few blocks, so that the crossfade runs both ways, now and then
    // to its end and now and then turned back halfway.
    threads.emplace_back ([&] {
        auto* bypass = processor.getBypassParameter();
        for (int toggles = 0; ! stop; ++toggles)
        {
            const auto start = blocksDone.load();
            while (! stop && blocksDone < start + 1 + toggles % 5)
                std::this_thread::yield();
            bypass->setValueNotifyingHost (bypass->getValue() > 0.5f ? 0.0f : 1.0f);
            interleaving.progress (bypassSwitches);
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

    // The message thread announces the parameter changes, and makes and deletes the analysers as an
    // editor opening and closing does.
    auto enough = [&] {
        for (int w = 0; w < numWorkers; ++w)
            if (interleaving.getOverlaps (w) < (w == analyserSwitches || w == bypassSwitches ? 200 : 2000))
                return false;
        return blocksFadingIn >= 200 && blocksFadingOut >= 200;
    };
    for (int i = 0; i < 100000 && ! enough(); ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        if (i % 2 == 0)
            processor.destroyAnalysers();
        else
            processor.createAnalysers (false);
        interleaving.progress (analyserSwitches);
    }
    stop = true;
    for (auto& t : threads)
        t.join();

    processor.inputMeasurer->removeClient (&inputMeter);
    processor.outputMeasurer->removeClient (&outputMeter);
    processor.releaseResources();

    EXPECT_TRUE (enough()) << "fades in " << blocksFadingIn << ", out " << blocksFadingOut;
    for (int w = 0; w < numWorkers; ++w)
        EXPECT_GE (interleaving.getOverlaps (w), 200) << "worker " << w << " hardly ran beside the audio thread";
    for (const auto length : { 1, 2, 63, 64, preparedSize, preparedSize + 1, largestBlock })
        EXPECT_EQ (lengths.count (length), 1u) << length;
    EXPECT_GT (lengths.size(), 300u);
    EXPECT_EQ (counts.total(), 0) << counts.describe();
    EXPECT_FALSE (nonFinite);
}
