// Run under ThreadSanitizer and AddressSanitizer: blocks processed while the message thread creates,
// re-prepares and destroys the analysers and a render thread reads them and the meters. It checks
// what comes out, never how long anything takes: that an audio thread never waits is shown by the
// count of its blocking calls in the unsanitised build (AudioThreadTests).
#include "product/FathomrigProcessor.h"
#include "support/Interleaving.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
struct AllAnalysersProcessor : FathomrigProcessor
{
    int getAnalyserFlags() override { return 0x1f; }  // both sides, spectrum, peak hold, RMS level
};
} // namespace

TEST (MeteringStress, AnalysersChangeWhileAudioAndViewsRun)
{
    constexpr int blockSize = 512;
    AllAnalysersProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    enum Worker { analyserChanges, viewReads, numWorkers };
    Interleaving interleaving (numWorkers);
    constexpr int enoughOverlaps = 80;
    std::atomic<bool> stop { false };
    std::atomic<bool> nonFiniteLevel { false };
    std::atomic<int> spectraDrawn[2] {}, meterReadings { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; ! stop; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.07f * (float) (block * blockSize + i)));
            processor.processBlock (buffer, midi);
            interleaving.observe();
        }
    });

    std::thread render ([&]
    {
        juce::Path path;
        cmn::LevelMeasurer::Client client;
        processor.inputMeasurer->addClient (&client);
        while (! stop)
        {
            if (processor.analysersHaveNewData())
            {
                for (auto input : { true, false })
                    if (processor.createSpectrumPath (path, { 0, 0, 800, 300 }, 10.0f, input) && ! path.isEmpty())
                        ++spectraDrawn[input ? 0 : 1];
            }
            for (auto input : { true, false })
                if (! std::isfinite (processor.getAnalyserLevel (input)))
                    nonFiniteLevel = true;
            for (int c = 0; c < client.getNumValues(); ++c)
                meterReadings += client.read (c).levelDb > -100.0f ? 1 : 0;
            interleaving.progress (viewReads);
            std::this_thread::yield();
        }
        processor.inputMeasurer->removeClient (&client);
    });

    // The message thread: an editor opening and closing, and the host preparing again. Each editor
    // stays open a little while, so that its analysers see some audio.
    for (int cycle = 0; cycle < 1000 && (cycle < 40 || ! interleaving.overlapped (enoughOverlaps)); ++cycle)
    {
        processor.createAnalysers (false);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        if (cycle % 2 != 0)
            processor.createAnalysers (false);  // replaces the running ones
        processor.createAnalysers (true);
        interleaving.progress (analyserChanges);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        processor.destroyAnalysers();
        interleaving.progress (analyserChanges);
    }

    stop = true;
    audio.join();
    render.join();
    processor.releaseResources();

    for (int w = 0; w < numWorkers; ++w)
        EXPECT_GE (interleaving.getOverlaps (w), enoughOverlaps) << "worker " << w;
    EXPECT_FALSE (nonFiniteLevel);
    EXPECT_GT (spectraDrawn[0], 0) << "the views saw no input spectrum";
    EXPECT_GT (spectraDrawn[1], 0) << "the views saw no output spectrum";
    EXPECT_GT (meterReadings, 0) << "the meter saw no level";
}
