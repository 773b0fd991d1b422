// A reader holding its record must not make the audio thread wait for it.
#include "cmn/meters/LevelMeasurer.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>
#include <thread>

TEST (LevelMeasurerAudioThread, SkipsARecordThatAReaderHolds)
{
    const cmn::LevelMeasurer::Ptr measurer (new cmn::LevelMeasurer());
    cmn::LevelMeasurer::Client held, free;
    measurer->addClient (&held);
    measurer->addClient (&free);

    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    block.setSample (0, 10, 0.5f);
    block.setSample (1, 20, 1.0f);

    realtime::Counts counts;
    std::atomic<bool> measured { false };
    held.lock();
    std::thread audio ([&] {
        const realtime::ScopedRealtimeSection section (counts);
        measurer->measureBlock (block, 64);
        measured = true;
    });
    // Either the block is measured, or the audio thread is seen waiting: then let it go on.
    while (! measured && counts.total() == 0)
        std::this_thread::yield();
    held.unlock();
    audio.join();

    EXPECT_EQ (counts.total(), 0) << counts.describe();
    EXPECT_FLOAT_EQ (free.read (0).levelDb, cmn::LevelMeasurer::toDecibels (0.5f));
    EXPECT_FLOAT_EQ (free.read (1).levelDb, 0.0f);
    EXPECT_TRUE (free.isClipped (1));
    EXPECT_EQ (held.read (0).levelDb, -100.0f) << "the held record misses this block";
    EXPECT_FALSE (held.isClipped (1));

    // Once free again, the record takes the next block.
    measurer->measureBlock (block, 64);
    EXPECT_FLOAT_EQ (held.read (0).levelDb, cmn::LevelMeasurer::toDecibels (0.5f));
    measurer->removeClient (&held);
    measurer->removeClient (&free);
}
