// Waking a sleeping thread is a system call: the audio thread wakes the analyser's thread only when
// the thread would otherwise take a complete frame too late, and then once.
#include "cmn/meters/FftAnalyser.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
/** An analyser whose thread takes nothing from the FIFO, so that what is in it is known, on a
    clock that stands still however long the machine takes. */
struct IdleAnalyser : cmn::FftAnalyser<float>
{
    IdleAnalyser() : FftAnalyser (7, 48000, [] { return (juce::int64) 1000; }) {}
    ~IdleAnalyser() override { stopThread (1000); }
    void run() override {}
};
} // namespace

TEST (FftAnalyserAudioThread, WakesASleepingThreadOnlyWhenItWouldTakeAFrameTooLate)
{
    constexpr int blockSize = 64;
    struct Row
    {
        const char* what;
        bool audioBeforeTheThreadSleeps;
        int wakes;
    };
    // A thread that last looked before any audio came sleeps the idle wait, longer than a frame may
    // wait: the frame wakes it, once. A thread that saw the audio sleeps until its frame is due.
    for (const auto& row : { Row { "no audio yet", false, 1 }, Row { "audio streaming", true, 0 } })
    {
        SCOPED_TRACE (row.what);
        IdleAnalyser analyser;
        analyser.prepare (48000, blockSize);
        const auto frame = analyser.getFftSize();

        juce::AudioBuffer<float> block (2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, 0.25f * std::sin (0.1f * (float) i));

        realtime::Counts counts;
        auto feed = [&] (int samplesShortOfAFrame)
        {
            std::thread audio ([&] {
                const realtime::ScopedRealtimeSection section (counts);
                while (analyser.getNumSamplesAvailable() + samplesShortOfAFrame < frame)
                    analyser.pushBlock (block, 0, 2);
            });
            audio.join();
        };

        if (row.audioBeforeTheThreadSleeps)
            feed (blockSize);
        analyser.scheduleWake();
        feed (-2 * blockSize);

        EXPECT_EQ (analyser.getNumSamplesAvailable(), frame + 2 * blockSize);
        EXPECT_EQ (counts.wakes, row.wakes) << counts.describe();
        EXPECT_EQ (counts.total(), 0) << counts.describe();
    }
}
