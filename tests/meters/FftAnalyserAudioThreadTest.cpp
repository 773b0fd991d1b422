// Waking a waiting thread is a system call: the audio thread feeds the analyser without one while
// the analyser's thread keeps up, and wakes it only once it has fallen behind.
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

TEST (FftAnalyserAudioThread, WakesTheThreadOnlyOnceItFallsBehind)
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
    int wakesWhileKeepingUp = 0;
    std::thread audio ([&] {
        const realtime::ScopedRealtimeSection section (counts);
        // A frame and then some: a thread that keeps up has taken its frame long before this.
        while (analyser.getNumSamplesAvailable() + blockSize < frame + frame / 2)
            analyser.pushBlock (block, 0, 2);
        wakesWhileKeepingUp = counts.wakes;
        // Half a frame more than is due: the thread has fallen behind.
        analyser.pushBlock (block, 0, 2);
    });
    audio.join();

    EXPECT_EQ (wakesWhileKeepingUp, 0) << counts.describe();
    EXPECT_EQ (counts.wakes, 1) << counts.describe();
    EXPECT_EQ (counts.total(), 0) << counts.describe();
    EXPECT_GE (analyser.getNumSamplesAvailable(), frame + frame / 2);
}
