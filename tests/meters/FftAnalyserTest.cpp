#include "cmn/meters/FftAnalyser.h"

#include <gtest/gtest.h>

namespace
{
using Analyser = cmn::FftAnalyser<float>;

/** A sine centred on an FFT bin, continuous across blocks. */
struct Tone
{
    double frequency;
    double rate;
    int numChannels = 1;
    float amplitude = 1.0f;
    juce::int64 position = 0;

    juce::AudioBuffer<float> next (int numSamples)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            const auto v = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) position / rate);
            for (int c = 0; c < numChannels; ++c)
                block.setSample (c, i, v);
        }
        return block;
    }
};

/** Stepped by the test on its own thread with a clock the test moves. */
struct SteppedAnalyser : Analyser
{
    SteppedAnalyser (int analyserFlags, double rate, juce::int64& nowMs)
        : Analyser (analyserFlags, rate, [&nowMs] { return nowMs; }), now (nowMs)
    {
    }
    ~SteppedAnalyser() override { stopThread (1000); }
    void run() override {}

    void step()
    {
        while (processPending())
        {
        }
    }

    /** Blocks of the tone, each followed by the thread's work, the clock moving on by msPerBlock. */
    void feed (Tone& tone, int numBlocks, int blockSize, juce::int64 msPerBlock = 0)
    {
        for (int i = 0; i < numBlocks; ++i)
        {
            now += msPerBlock;
            pushBlock (tone.next (blockSize), 0, tone.numChannels);
            step();
        }
    }

    /** Takes a wake the audio thread gave. */
    bool woken() { return waitForWake (0); }

    juce::int64& now;
};

/** A prepared analyser and a tone centred on one of its bins. */
struct ToneFixture
{
    ToneFixture (int flags, double rate, int blockSize, int toneBin, int numChannels = 1)
        : analyser (flags, rate, now), bin (toneBin)
    {
        analyser.prepare (rate, blockSize);
        tone = { toneBin * rate / analyser.getFftSize(), rate, numChannels };
    }

    juce::int64 now = 1000;
    SteppedAnalyser analyser;
    int bin;
    Tone tone { 0, 0 };
};

constexpr int spectrum = Analyser::spectrumFlag;
} // namespace

TEST (FftAnalyser, FrameSizeFifoAndSilenceInterval)
{
    struct Row
    {
        double constructorRate, prepareRate;
        int blockSize, fftSizeBeforePrepare, fftSize, fifoSize, silenceMs;
    };
    const Row rows[] = {
        { 48000, 48000, 512, 4096, 4096, 48000, 100 },
        { 48001, 48001, 512, 16384, 16384, 48001, 100 },
        { 96000, 96000, 8192, 16384, 16384, 96000, 100 },
        { 44100, 44100, 8192, 4096, 4096, 44100, 186 },
        { 44100, 96000, 512, 4096, 16384, 96000, 100 },  // the frame size follows the prepared rate
        { 96000, 44100, 512, 16384, 4096, 44100, 100 },
        { 8000, 8000, 512, 4096, 4096, 8192, 100 },      // the FIFO holds two frames at least
    };
    for (const auto& row : rows)
    {
        juce::int64 now = 1000;
        SteppedAnalyser a (7, row.constructorRate, now);
        EXPECT_EQ (a.getFftSize(), row.fftSizeBeforePrepare);
        a.prepare (row.prepareRate, row.blockSize);
        EXPECT_EQ (a.getFftSize(), row.fftSize) << row.prepareRate;
        EXPECT_EQ (a.getFifoSize(), row.fifoSize) << row.prepareRate;
        EXPECT_EQ (a.getSilenceIntervalMs(), row.silenceMs) << row.blockSize;
    }
}

TEST (FftAnalyser, FifoDropsWholeBlocksThatDoNotFit)
{
    juce::int64 now = 1000;
    SteppedAnalyser a (7, 44100, now);
    a.prepare (44100, 512);

    a.pushBlock (juce::AudioBuffer<float> (1, 44100), 0, 1);
    EXPECT_EQ (a.getNumSamplesAvailable(), 0);

    juce::AudioBuffer<float> almostFull (1, 44099);
    almostFull.clear();
    a.pushBlock (almostFull, 0, 1);
    EXPECT_EQ (a.getNumSamplesAvailable(), 44099);

    // One slot stays unused, so a single further sample no longer fits.
    juce::AudioBuffer<float> one (1, 1);
    one.clear();
    a.pushBlock (one, 0, 1);
    EXPECT_EQ (a.getNumSamplesAvailable(), 44099);
}

TEST (FftAnalyser, NewDataFromTheSecondFrameOn)
{
    juce::int64 now = 1000;
    SteppedAnalyser a (7, 44100, now);
    a.prepare (44100, 512);
    Tone tone { 1000.0, 44100 };

    a.pushBlock (tone.next (4096), 0, 1);
    a.step();
    EXPECT_FALSE (a.newData.exchange (false));

    a.pushBlock (tone.next (2048), 0, 1);
    a.step();
    EXPECT_TRUE (a.newData.exchange (false));
}

TEST (FftAnalyser, BinCentredSineLevelAndChannelSum)
{
    struct Row
    {
        int numChannels;
        float rightGain;
        float expectedMagnitude;
    };
    // The averager divides by the frame length: a full-scale sine on a bin reads 0.5 (-6 dB);
    // the channels are summed, not averaged.
    for (const auto row : { Row { 1, 1.0f, 0.5f }, Row { 2, 1.0f, 1.0f }, Row { 2, 0.0f, 0.5f }, Row { 2, -1.0f, 0.0f },
                            Row { 3, 0.5f, 1.25f } })
    {
        ToneFixture f (spectrum, 44100, 512, 93, row.numChannels);
        for (int i = 0; i < 8; ++i)
        {
            auto block = f.tone.next (2048);
            if (row.numChannels > 1)
                block.applyGain (1, 0, block.getNumSamples(), row.rightGain);
            f.analyser.pushBlock (block, 0, row.numChannels);
            f.analyser.step();
        }
        SCOPED_TRACE (juce::String (row.numChannels) + " channels, right x " + juce::String (row.rightGain));
        EXPECT_NEAR (f.analyser.getAverageMagnitude (f.bin), row.expectedMagnitude, 1e-3);
        EXPECT_NEAR (f.analyser.getAverageMagnitude (f.bin + 1), row.expectedMagnitude / 2, 1e-3);
        EXPECT_LT (f.analyser.getAverageMagnitude (f.bin + 3), 1e-4f);
    }
}

TEST (FftAnalyser, PeakHoldKeepsTheHighestAverage)
{
    ToneFixture f (spectrum | Analyser::peakHoldFlag, 44100, 512, 200);
    f.analyser.feed (f.tone, 8, 2048);
    f.tone.amplitude = 0.0f;
    f.analyser.feed (f.tone, 8, 2048);
    EXPECT_LT (f.analyser.getAverageMagnitude (f.bin), 1e-4f);
    EXPECT_NEAR (f.analyser.getPeakHoldMagnitude (f.bin), 0.5f, 1e-3);
}

TEST (FftAnalyser, SpectrumPathStartsAtTheFirstBinInRange)
{
    ToneFixture f (spectrum, 44100, 512, 2);
    f.analyser.feed (f.tone, 8, 2048);

    const juce::Rectangle<float> bounds (10, 20, 500, 200);
    juce::Path path;
    f.analyser.createSpectrumPath (path, bounds, 0.0f, 20.0f, 20000.0f, -96.0, 12.0);

    // Bins 0 and 1 (0 and 10.8 Hz) lie below 20 Hz; bin 2 (21.5 Hz) lands in pixel column 5.
    const auto db = 20.0 * std::log10 (f.analyser.getAverageMagnitude (2));
    const auto y = (float) (220.0 - 200.0 * (db + 96.0) / 108.0);
    const juce::Point<float> expected[] = { { 10, 220 }, { 10, y }, { 15, y } };

    juce::Path::Iterator it (path);
    for (const auto& point : expected)
    {
        ASSERT_TRUE (it.next());
        EXPECT_NEAR (it.x1, point.x, 1e-3);
        EXPECT_NEAR (it.y1, point.y, 1e-2);
    }
    EXPECT_LT (y, 60.0f);
    EXPECT_LE (path.getBounds().getRight(), 510.0f);
}

TEST (FftAnalyser, SpectrumPathUntouchedWithoutSpectrumFlag)
{
    juce::int64 now = 1000;
    SteppedAnalyser a (Analyser::rmsLevelFlag, 44100, now);
    a.prepare (44100, 512);
    juce::Path path;
    path.addRectangle (0, 0, 5, 5);
    const auto before = path.getBounds();
    a.createSpectrumPath (path, { 0, 0, 100, 100 }, 10.0f, 20.0f, 20000.0f, -96.0, 12.0);
    EXPECT_EQ (path.getBounds(), before);
}

TEST (FftAnalyser, SteadyHighToneStaysSteadyAtLowRate)
{
    // At 16 kHz half a frame takes 128 ms, longer than the 100 ms silence interval: silence must
    // still not be spliced into audio that keeps arriving.
    ToneFixture f (spectrum, 16000, 256, 1800);
    float lowest = 1e9f, highest = 0.0f;
    f.analyser.feed (f.tone, 200, 256, 16);
    for (int block = 0; block < 600; ++block)
    {
        f.analyser.feed (f.tone, 1, 256, 16);
        const auto m = f.analyser.getAverageMagnitude (f.bin);
        lowest = juce::jmin (lowest, m);
        highest = juce::jmax (highest, m);
    }
    EXPECT_NEAR (lowest, 0.5f, 1e-3);
    EXPECT_NEAR (highest, 0.5f, 1e-3);
}

TEST (FftAnalyser, SilenceFedOnlyOnceInputStops)
{
    ToneFixture f (spectrum, 44100, 512, 300);
    f.analyser.feed (f.tone, 8, 2048, 46);
    const auto available = f.analyser.getNumSamplesAvailable();

    f.now += 100;
    f.analyser.step();
    EXPECT_EQ (f.analyser.getNumSamplesAvailable(), available);

    // Then one silent frame per interval brings the display down.
    for (int i = 0; i < 10; ++i)
    {
        f.now += 101;
        f.analyser.step();
    }
    EXPECT_LT (f.analyser.getAverageMagnitude (f.bin), 1e-4f);

    // The silence never went into the FIFO: audio that comes again is not queued behind it.
    EXPECT_EQ (f.analyser.getNumSamplesAvailable(), 0);
    f.analyser.feed (f.tone, 1, 2048, 46);
    EXPECT_EQ (f.analyser.getNumSamplesAvailable(), 2048);
}

TEST (FftAnalyser, SilenceAfterSilenceIsNoNews)
{
    ToneFixture f (spectrum, 44100, 512, 300);
    f.analyser.feed (f.tone, 8, 2048, 46);

    // The display falls to nothing, frame by frame, each one news.
    int news = 0;
    for (int i = 0; i < 20; ++i)
    {
        f.now += 101;
        f.analyser.step();
        news += f.analyser.newData.exchange (false) ? 1 : 0;
    }
    EXPECT_GE (news, 5);
    ASSERT_EQ (f.analyser.getAverageMagnitude (f.bin), 0.0f);

    // Then frames of silence go on, and change nothing on the display.
    for (int i = 0; i < 5; ++i)
    {
        f.now += 101;
        f.analyser.step();
        EXPECT_FALSE (f.analyser.newData.exchange (false)) << i;
    }

    f.analyser.feed (f.tone, 2, 2048, 46);
    EXPECT_TRUE (f.analyser.newData.exchange (false));
}

TEST (FftAnalyser, ChangesFarBelowAnyViewAreNoNews)
{
    struct Row
    {
        const char* what;
        float amplitude;
        bool news;
    };
    // Noise at -160 dB changes every frame, as a circuit's tail does long after the sound has stopped,
    // and no pixel of a view that ends at -96 dB.
    for (const auto row : { Row { "-160 dB noise", 1.0e-8f, false }, Row { "-40 dB noise", 1.0e-2f, true } })
    {
        ToneFixture f (spectrum, 44100, 2048, 300);
        juce::Random random (7);
        int news = 0;
        for (int i = 0; i < 30; ++i)
        {
            juce::AudioBuffer<float> block (1, 2048);
            for (int s = 0; s < block.getNumSamples(); ++s)
                block.setSample (0, s, row.amplitude * (2.0f * random.nextFloat() - 1.0f));
            f.analyser.now += 46;
            f.analyser.pushBlock (block, 0, 1);
            f.analyser.step();
            news += f.analyser.newData.exchange (false) ? 1 : 0;
        }
        if (row.news)
            EXPECT_GE (news, 25) << row.what;
        else
            EXPECT_EQ (news, 0) << row.what;
    }
}

TEST (FftAnalyser, SilenceCountsFromTheLastBlockNotFromTheThreadsLastLook)
{
    // 2048-sample frames: the thread takes one after every block of the feed, then sees none of
    // the short blocks that follow, since none completes a frame.
    ToneFixture f (spectrum, 44100, 512, 300);
    f.analyser.feed (f.tone, 8, 2048, 46);
    for (int i = 0; i < 3; ++i)
    {
        f.now += 10;
        f.analyser.pushBlock (f.tone.next (512), 0, f.tone.numChannels);
    }
    const auto available = f.analyser.getNumSamplesAvailable();
    ASSERT_LT (available, f.analyser.getFftSize());

    // Within the interval after the last block: the silence waits.
    f.now += 100;
    f.analyser.step();
    EXPECT_EQ (f.analyser.getNumSamplesAvailable(), available);

    // Past it, although the thread has not looked since long before: the silence completes a frame.
    f.now += 1;
    f.analyser.step();
    EXPECT_LT (f.analyser.getNumSamplesAvailable(), available);
}

TEST (FftAnalyser, NonFiniteSampleDoesNotPoisonTheAverage)
{
    ToneFixture f (spectrum | Analyser::peakHoldFlag | Analyser::rmsLevelFlag, 44100, 512, 400);
    auto& a = f.analyser;

    // A huge sample too: subtracting its frame from a running sum again would leave its rounding.
    for (auto bad : { 1e20f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        auto block = f.tone.next (2048);
        block.setSample (0, 100, bad);
        a.pushBlock (block, 0, 1);
        a.step();
        // Enough blocks to pass through both moving averages.
        a.feed (f.tone, 16, 2048);
        EXPECT_NEAR (a.getAverageMagnitude (f.bin), 0.5f, 1e-3);
        EXPECT_NEAR (a.getAverageMagnitude (f.bin + 40), 0.0f, 1e-3);
        EXPECT_TRUE (std::isfinite (a.getPeakHoldMagnitude (f.bin)));
        EXPECT_NEAR (a.levelDb.load(), -3.01f, 0.05f);
    }

    a.prepare (44100, 512);
    EXPECT_EQ (a.getAverageMagnitude (f.bin), 0.0f);
    EXPECT_EQ (a.getPeakHoldMagnitude (f.bin), 0.0f);
    EXPECT_EQ (a.levelDb.load(), -100.0f);
}

TEST (FftAnalyser, LevelModes)
{
    struct Row
    {
        int flags;
        int blockSize;
        float expectedDb;
    };
    const Row rows[] = {
        { 7, 512, -100.0f },
        { spectrum | Analyser::rmsLevelFlag, 512, -3.0103f },
        { Analyser::peakLevelFlag, 512, 0.0f },
        { Analyser::rmsLevelFlag, 8192, -3.0103f },  // blocks this long still average over two rows
    };
    for (const auto& row : rows)
    {
        juce::int64 now = 1000;
        SteppedAnalyser a (row.flags, 48000, now);
        a.prepare (48000, row.blockSize);
        Tone tone { 480.0, 48000, 2 };
        for (int i = 0; i < 20; ++i)
            a.pushBlock (tone.next (row.blockSize), 0, 2);
        EXPECT_NEAR (a.levelDb.load(), row.expectedDb, 0.01f) << row.flags;
    }
}

TEST (FftAnalyser, InvalidRateOrBlockSizeIsIgnored)
{
    struct Row
    {
        double rate;
        int blockSize;
    };
    for (const auto row : { Row { 0, 512 }, Row { -44100, 512 }, Row { std::nan (""), 512 }, Row { 44100, 0 }, Row { 44100, -1 } })
    {
        Analyser a (7, 44100);
        a.prepare (row.rate, row.blockSize);
        EXPECT_FALSE (a.isThreadRunning()) << row.rate << " " << row.blockSize;
        a.pushBlock (juce::AudioBuffer<float> (2, 512), 0, 2);
        EXPECT_EQ (a.getNumSamplesAvailable(), 0);
    }
}

TEST (FftAnalyser, RePrepareWhileTheThreadRuns)
{
    Analyser a (7, 44100);
    for (const auto rate : { 44100.0, 96000.0, 16000.0, 96000.0, 44100.0 })
    {
        a.prepare (rate, 256);
        EXPECT_TRUE (a.isThreadRunning());
        EXPECT_EQ (a.getFftSize(), rate > 48000 ? 16384 : 4096);

        Tone tone { 1000.0, rate, 2 };
        a.newData = false;
        for (int i = 0; i < 20000 && ! a.newData.load(); ++i)
        {
            // Keep the FIFO well below full so no block is dropped.
            if (a.getNumSamplesAvailable() < a.getFftSize())
                a.pushBlock (tone.next (256), 0, 2);
            else
                juce::Thread::sleep (1);
        }
        EXPECT_TRUE (a.newData.load()) << rate;
    }
}

TEST (FftAnalyser, NextLookIsWhenTheBlockCompletingTheFrameIsDue)
{
    struct Row
    {
        const char* what;
        int missing;
        juce::int64 lastPushMs;
        int lastPushLength;
        double rate;
        juce::int64 expected;
    };
    // At 1000 ms, silence interval 100 ms.
    const Row rows[] = {
        { "a frame is there", 0, 1000, 256, 48000, 1000 },
        { "eight blocks of 256 at 48 kHz: 42.7 ms", 2048, 1000, 256, 48000, 1044 },
        { "one block of 512 for a few samples", 100, 995, 512, 48000, 995 + 11 + 1 },
        { "counted from the last block, not from now", 2048, 990, 256, 48000, 990 + 43 + 1 },
        { "the block is late", 256, 950, 256, 48000, 1000 + Analyser::maxFrameDelayMs / 2 },
        { "no audio for the silence interval", 256, 899, 256, 48000, 1000 + Analyser::idleWaitMs },
        { "no audio yet", 256, 0, 0, 48000, 1000 + Analyser::idleWaitMs },
        { "half a frame at 16 kHz", 8192, 1000, 256, 16000, 1000 + Analyser::idleWaitMs },
    };
    for (const auto& row : rows)
        EXPECT_EQ (Analyser::nextLookMs (1000, row.missing, row.lastPushMs, row.lastPushLength, row.rate, 100), row.expected)
            << row.what;
}

TEST (FftAnalyser, ACompleteFrameWaitsForTheThreadNoLongerThanTheBound)
{
    // A host pushes blocks on a clock in milliseconds; the thread sleeps until the time it chose or
    // until the audio thread wakes it. Each row's audio lasts three seconds of its own time.
    struct Row
    {
        const char* what;
        double rate;
        int blockSize;
        double speed;      // of the audio against real time
        int jitterMs;      // blocks come up to this late
        bool pause;        // half a second without audio in the middle
        int fewestWakes, mostWakes;  // by the audio thread
    };
    // In real time the thread is woken only for the first frame, before it knows that audio comes;
    // audio faster than that has to wake it for most frames.
    const Row rows[] = {
        { "real time, 32", 48000, 32, 1.0, 0, false, 0, 1 },
        { "real time, 128", 48000, 128, 1.0, 0, false, 0, 1 },
        { "real time, 512 at 44.1 kHz", 44100, 512, 1.0, 0, false, 0, 1 },
        { "real time, 4096", 48000, 4096, 1.0, 0, false, 0, 1 },
        { "late blocks", 48000, 256, 1.0, 5, false, 0, 1 },
        { "faster than real time", 48000, 256, 8.0, 0, false, 100, 100000 },
        { "a pause", 48000, 256, 1.0, 0, true, 0, 2 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ToneFixture f (spectrum, row.rate, row.blockSize, 50);
        auto& a = f.analyser;
        juce::Random random (42), levels (7);
        const auto blockMs = row.blockSize * 1000.0 / row.rate / row.speed;
        const auto pauseStart = 1500.0, pauseMs = row.pause ? 500.0 : 0.0;
        const auto end = f.now + 3000 + (juce::int64) pauseMs;

        juce::int64 wakeAt = f.now, completeSince = -1, longestWait = 0;
        int frames = 0, wakes = 0;
        double audioMs = 0.0;
        auto nextBlockAt = [&] { return (double) 1000 + audioMs + (audioMs >= pauseStart ? pauseMs : 0.0); };
        auto due = nextBlockAt() + random.nextInt (row.jitterMs + 1);

        for (; f.now < end; ++f.now)
        {
            while (due <= (double) f.now)
            {
                // A level that varies, so that every frame changes the picture and counts.
                f.tone.amplitude = 0.5f + 0.5f * levels.nextFloat();
                a.pushBlock (f.tone.next (row.blockSize), 0, 1);
                audioMs += blockMs;
                due = juce::jmax (due, nextBlockAt() + random.nextInt (row.jitterMs + 1));
                if (completeSince < 0 && a.getNumSamplesAvailable() >= a.getFftSize())
                    completeSince = f.now;
            }

            const auto woken = a.woken();
            wakes += woken ? 1 : 0;
            if (! woken && f.now < wakeAt)
                continue;

            for (;;)
            {
                for (auto more = true; more;)
                {
                    more = a.processPending();
                    frames += a.newData.exchange (false) ? 1 : 0;
                }
                wakeAt = a.scheduleWake();
                if (wakeAt > f.now)
                    break;
            }
            if (completeSince >= 0)
                longestWait = juce::jmax (longestWait, f.now - completeSince);
            completeSince = -1;
        }

        EXPECT_GT (frames, 3000.0 / (2048 * 1000.0 / row.rate) - 4);
        EXPECT_LE (longestWait, Analyser::maxFrameDelayMs);
        EXPECT_GE (wakes, row.fewestWakes);
        EXPECT_LE (wakes, row.mostWakes);
    }
}
