// Waking a waiting thread is a system call: the audio thread wakes the analyser's thread only with
// the block that completes a frame, and with every later one until the thread has taken it.
#include "cmn/meters/FftAnalyser.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
/** An analyser whose thread takes nothing from the FIFO, so that what is in it is known. */
struct IdleAnalyser : cmn::FftAnalyser<float>
{
    IdleAnalyser() : FftAnalyser (7, 48000) {}
    ~IdleAnalyser() override { stopThread (1000); }
    void run() override {}
};
} // namespace

TEST (FftAnalyserAudioThread, WakesTheThreadOnlyWhenAFrameIsComplete)
{
    constexpr int blockSize = 64;
    IdleAnalyser analyser;
    analyser.prepare (48000, blockSize);
    const auto frame = analyser.getFftSize();

    juce::AudioBuffer<float> block (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (c, i, 0.25f * std::sin (0.1f * (float) i));

    realtime::Counts counts;
    int wakesBeforeTheFrame = 0, wakesWithTheFrame = 0;
    std::thread audio ([&] {
        const realtime::ScopedRealtimeSection section (counts);
        while (analyser.getNumSamplesAvailable() + blockSize < frame)
            analyser.pushBlock (block, 0, 2);
        wakesBeforeTheFrame = counts.wakes;
        analyser.pushBlock (block, 0, 2);
        wakesWithTheFrame = counts.wakes;
        // The thread has not taken the frame: it is woken again.
        analyser.pushBlock (block, 0, 2);
    });
    audio.join();

    EXPECT_EQ (analyser.getNumSamplesAvailable(), frame + blockSize);
    EXPECT_EQ (wakesBeforeTheFrame, 0) << counts.describe();
    EXPECT_EQ (wakesWithTheFrame, 1) << counts.describe();
    EXPECT_EQ (counts.wakes, 2) << counts.describe();
    EXPECT_EQ (counts.total(), 0) << counts.describe();
}
