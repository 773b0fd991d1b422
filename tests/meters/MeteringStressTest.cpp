// Run under ThreadSanitizer and AddressSanitizer: blocks processed in real time while the message
// thread creates, re-prepares and destroys the analysers and a render thread reads them.
#include "product/FathomrigProcessor.h"

#include <gtest/gtest.h>
#include <chrono>
#include <pthread.h>
#include <thread>

namespace
{
struct AllAnalysersProcessor : FathomrigProcessor
{
    AllAnalysersProcessor() { handleUpdateNowIfNeeded(); }
    int getAnalyserFlags() override { return 0x1f; }  // both sides, spectrum, peak hold, RMS level
};
} // namespace

TEST (MeteringStress, AnalysersChangeWhileAudioAndViewsRun)
{
    using Clock = std::chrono::steady_clock;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto blockDuration = std::chrono::duration<double> (blockSize / rate);

    AllAnalysersProcessor processor;
    processor.prepareToPlay (rate, blockSize);

    std::atomic<bool> done { false };
    std::atomic<bool> nonFiniteLevel { false };
    // Stopping an analyser thread takes 2 ms at least: an audio thread that waited for it would
    // show one slow block per destroyed analyser, not just the odd one a busy machine gives.
    const auto slowBlockDuration = std::chrono::duration_cast<Clock::duration> (0.2 * blockDuration);
    Clock::duration longestBlock {};
    int slowBlocks = 0;
    bool realtime = false;
    int blocks = 0;

    std::thread audio ([&]
    {
        // As hosts run their audio threads, so that the timing below is not the scheduler's.
        sched_param param {};
        param.sched_priority = sched_get_priority_min (SCHED_FIFO);
        realtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto deadline = Clock::now();
        while (! done)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.07f * (float) (blocks * blockSize + i)));

            const auto start = Clock::now();
            processor.processBlock (buffer, midi);
            const auto duration = Clock::now() - start;
            longestBlock = std::max (longestBlock, duration);
            slowBlocks += duration > slowBlockDuration ? 1 : 0;
            ++blocks;

            deadline += std::chrono::duration_cast<Clock::duration> (blockDuration);
            std::this_thread::sleep_until (deadline);
        }
    });

    std::thread render ([&]
    {
        juce::Path path;
        cmn::LevelMeasurer::Client client;
        processor.inputMeasurer->addClient (&client);
        while (! done)
        {
            if (processor.analysersHaveNewData())
            {
                processor.createSpectrumPath (path, { 0, 0, 800, 300 }, 10.0f, true);
                processor.createSpectrumPath (path, { 0, 0, 800, 300 }, 10.0f, false);
            }
            for (auto input : { true, false })
                if (! std::isfinite (processor.getAnalyserLevel (input)))
                    nonFiniteLevel = true;
            for (int c = 0; c < client.getNumValues(); ++c)
                client.read (c);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        processor.inputMeasurer->removeClient (&client);
    });

    // The message thread: an editor opening and closing, and the host preparing again.
    for (int cycle = 0; cycle < 40; ++cycle)
    {
        processor.createAnalysers (false);
        std::this_thread::sleep_for (std::chrono::milliseconds (25));
        if (cycle % 2 != 0)
            processor.createAnalysers (false);  // replaces the running ones
        processor.createAnalysers (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (25));
        processor.destroyAnalysers();
    }

    done = true;
    audio.join();
    render.join();
    processor.releaseResources();

    RecordProperty ("longestBlockMs", juce::String (std::chrono::duration<double, std::milli> (longestBlock).count()).toStdString());
    RecordProperty ("realtime", realtime ? "yes" : "no");
    RecordProperty ("slowBlocks", slowBlocks);
    EXPECT_FALSE (nonFiniteLevel);
    EXPECT_GT (blocks, 100);
    EXPECT_LE (slowBlocks, 2);
    EXPECT_LT (std::chrono::duration<double> (longestBlock).count(), 0.5 * blockDuration.count())
        << "longest block " << std::chrono::duration<double, std::milli> (longestBlock).count() << " ms";
}
