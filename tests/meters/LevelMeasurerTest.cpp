/*
 * Checks LevelMeasurer against worked numbers. Each test attaches one client through Attached,
 * feeds blocks from blockWithPeaks, and reads back per-channel decibel levels, clip flags and the
 * measurer's overall level. A read is part of what is tested: it leaves the slot at -100 dB, while
 * clip flags stay until resetAllClients. The last test compares the static magnitude helper with
 * juce::AudioBuffer::getMagnitude.
 */
#include "cmn/meters/LevelMeasurer.h"

#include <gtest/gtest.h>

namespace
{
using cmn::LevelMeasurer;

// One channel per listed peak, silent except the sample at numSamples / 2 (index 32 for 64
// samples), so each channel's magnitude is exactly its peak.
juce::AudioBuffer<float> blockWithPeaks (std::initializer_list<float> peaks, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer ((int) peaks.size(), numSamples);
    buffer.clear();
    int c = 0;
    for (auto peak : peaks)
        buffer.setSample (c++, numSamples / 2, peak);
    return buffer;
}

// The destructor body runs before either member is destroyed, so removeClient is called while both
// still exist.
struct Attached
{
    LevelMeasurer::Ptr measurer { new LevelMeasurer() };
    LevelMeasurer::Client client;
    Attached() { measurer->addClient (&client); }
    ~Attached() { measurer->removeClient (&client); }
};
} // namespace

TEST (LevelMeasurer, PeakHoldUntilRead)
{
    // Each row: peaks of the blocks measured before one read of channel 0, and what that read returns.
    struct Row
    {
        std::vector<float> blockPeaks;
        float expectedDb;
    };
    // The rows share one client and run in order, so each row starts from the slot the previous
    // read left.
    const Row rows[] = {
        { { 0.5f, 0.25f }, -6.0206f },  // the louder block wins
        { {}, -100.0f },                // nothing offered since the last read
        { { 0.0f }, -96.0f },           // digital silence still beats a slot that was read
        { { 1.0e-6f }, -100.0f },       // -120 dB is below a read slot and is not stored
        { { 0.25f, 0.5f }, -6.0206f },
    };

    Attached a;
    for (const auto& row : rows)
    {
        for (auto peak : row.blockPeaks)
            a.measurer->measureBlock (blockWithPeaks ({ peak }), 64);
        EXPECT_NEAR (a.client.read (0).levelDb, row.expectedDb, 1e-3);
    }
}

TEST (LevelMeasurer, ReadKeepsTheTimeOfTheLoudestBlock)
{
    Attached a;
    a.measurer->measureBlock (blockWithPeaks ({ 0.5f }), 64);
    const auto firstTime = a.client.values[0].timeMs;
    juce::Thread::sleep (20);
    // Moves JUCE's approximate counter on, so the second block carries a later time.
    const auto laterTime = juce::Time::getMillisecondCounter();
    a.measurer->measureBlock (blockWithPeaks ({ 0.25f }), 64);
    EXPECT_GT (laterTime, firstTime);
    // The quieter second block loses to the held 0.5 peak, so its later time is not stored.
    EXPECT_EQ (a.client.read (0).timeMs, firstTime);
}

TEST (LevelMeasurer, ClipFlagAboveThreshold)
{
    struct Row
    {
        float peak;
        bool clipped;
    };
    // The threshold is on the magnitude, so -1.0 clips like 1.0, while 0.999 does not; channel 0
    // at 0.1 shows the flag is kept per channel.
    for (const auto row : { Row { 1.0f, true }, Row { 0.999f, false }, Row { -1.0f, true }, Row { 0.5f, false } })
    {
        Attached a;
        a.measurer->measureBlock (blockWithPeaks ({ 0.1f, row.peak }), 64);
        EXPECT_EQ (a.client.isClipped (1), row.clipped) << row.peak;
        EXPECT_FALSE (a.client.isClipped (0));
    }
}

TEST (LevelMeasurer, ClipFlagStaysUntilReset)
{
    Attached a;
    a.measurer->measureBlock (blockWithPeaks ({ 1.0f }), 64);
    a.measurer->measureBlock (blockWithPeaks ({ 0.1f }), 64);
    // The read clears the level but not the clip flag, and neither does the quieter second block.
    a.client.read (0);
    EXPECT_TRUE (a.client.isClipped (0));
    a.measurer->resetAllClients();
    EXPECT_FALSE (a.client.isClipped (0));
    EXPECT_EQ (a.client.read (0).levelDb, -100.0f);
}

TEST (LevelMeasurer, ModesAndChannelCounts)
{
    struct Row
    {
        int mode;
        juce::AudioBuffer<float> block;
        int expectedNumValues;
        std::vector<float> expectedDb;
    };

    juce::AudioBuffer<float> sine (1, 1000);
    for (int i = 0; i < 1000; ++i)
        sine.setSample (0, i, std::sin (juce::MathConstants<float>::twoPi * (float) i / 100.0f));

    // Mode 1 on a unit sine over ten full 100-sample periods gives -3.0103 dB, the level of an RMS
    // of 1/√2. Mode 2 gives the mean of the channel peaks and their maximum minus a minimum
    // starting at 1.0: for 1.5 and 1.2, the mean 1.35 is 2.6067 dB and 1.5 - 1.0 = 0.5 is -6.0206
    // dB. The last row shows that channels past the eighth are not measured.
    Row rows[] = {
        { 0, blockWithPeaks ({ 0.5f, 0.25f }), 2, { -6.0206f, -12.0412f } },
        { 1, sine, 1, { -3.0103f } },
        { 2, blockWithPeaks ({ 0.5f, 0.25f }), 2, { -8.5194f, -12.0412f } },  // mean 0.375, spread 0.25
        { 2, blockWithPeaks ({ 1.5f, 1.2f }), 2, { 2.6067f, -6.0206f } },     // the minimum starts at 1.0
        { 0, blockWithPeaks ({ 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.9f, 0.9f }), 8,
          std::vector<float> (8, -20.0f) },
    };

    for (auto& row : rows)
    {
        Attached a;
        a.measurer->mode = row.mode;
        a.measurer->measureBlock (row.block, row.block.getNumSamples());
        EXPECT_EQ (a.client.getNumValues(), row.expectedNumValues) << "mode " << row.mode;
        for (size_t i = 0; i < row.expectedDb.size(); ++i)
            EXPECT_NEAR (a.client.read ((int) i).levelDb, row.expectedDb[i], 2e-3) << "mode " << row.mode << " index " << i;
    }
}

TEST (LevelMeasurer, OverallLevelJumpsUpAndFalls)
{
    Attached a;
    const auto fullScale = blockWithPeaks ({ 1.0f });
    a.measurer->measureBlock (fullScale, 64);
    EXPECT_NEAR (a.measurer->overallLevelDb.load(), 0.0f, 1e-4);

    // A block exactly as loud counts as quieter, so a steady level alternates.
    a.measurer->measureBlock (fullScale, 64);
    EXPECT_NEAR (a.measurer->overallLevelDb.load(), -2.4f, 1e-3);
    a.measurer->measureBlock (fullScale, 64);
    EXPECT_NEAR (a.measurer->overallLevelDb.load(), 0.0f, 1e-4);

    // Digital silence reads -96 dB, so the level falls to that floor and no further.
    for (int i = 0; i < 2000; ++i)
        a.measurer->measureBlock (blockWithPeaks ({ 0.0f }), 64);
    // At 2.4 dB per block, 40 blocks would take the level from 0 dB to -96 dB, so 2000 reach the
    // floor.
    EXPECT_GE (a.measurer->overallLevelDb.load(), -96.5f);
    EXPECT_LE (a.measurer->overallLevelDb.load(), -96.0f);
}

TEST (LevelMeasurer, NothingMeasuredWithoutClients)
{
    LevelMeasurer::Ptr measurer (new LevelMeasurer());
    LevelMeasurer::Client client;
    measurer->addClient (&client);
    measurer->measureBlock (blockWithPeaks ({ 1.0f }), 64);
    measurer->removeClient (&client);

    // The detached client still holds the 0 dB peak of the block measured while it was attached.
    const auto before = measurer->overallLevelDb.load();
    measurer->measureBlock (blockWithPeaks ({ 0.0f }), 64);
    EXPECT_EQ (measurer->overallLevelDb.load(), before);
    EXPECT_NEAR (client.read (0).levelDb, 0.0f, 1e-4);
}

TEST (LevelMeasurer, MagnitudeAsJuceGivesItInOnePass)
{
    // Every length around the vector width, the largest value at every place, either sign.
    juce::Random random (7);
    // The fixed seed gives the same samples on every run. The ±1.5 sample is the largest
    // magnitude, since the others lie in [-1, 1). Length 0 runs no place.
    for (int length = 0; length <= 37; ++length)
        for (int place = 0; place < length; ++place)
        {
            juce::AudioBuffer<float> buffer (1, length);
            for (int i = 0; i < length; ++i)
                buffer.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
            buffer.setSample (0, place, (place % 2 == 0 ? 1.5f : -1.5f));
            EXPECT_EQ (LevelMeasurer::getMagnitude (buffer, 0, length), buffer.getMagnitude (0, 0, length))
                << length << " " << place;
        }

    juce::AudioBuffer<float> cleared (1, 16);
    cleared.clear();
    EXPECT_EQ (LevelMeasurer::getMagnitude (cleared, 0, 16), 0.0f);

    // A NaN sample is left out, wherever it lies; an infinite one is the magnitude.
    juce::AudioBuffer<float> bad (1, 9);
    bad.clear();
    bad.setSample (0, 3, -0.25f);
    for (int place : { 0, 5, 8 })
    {
        bad.setSample (0, place, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (LevelMeasurer::getMagnitude (bad, 0, 9), 0.25f) << place;
        // Clearing each NaN before the next place keeps only one NaN in the buffer, so -0.25 at
        // index 3 sets the expected 0.25.
        bad.setSample (0, place, 0.0f);
    }
    bad.setSample (0, 7, -std::numeric_limits<float>::infinity());
    EXPECT_EQ (LevelMeasurer::getMagnitude (bad, 0, 9), std::numeric_limits<float>::infinity());
}
