/*
 * Tests how the processor builds, prepares, reads and discards its FFT analysers and level
 * measurers, driving it with sine blocks on the calling thread. MeteringProcessor exposes the
 * protected analyser pointers and setup lock, so each test can inspect them, stop their threads or
 * hold the lock from another thread. Analysers exist only between createAnalysers and
 * destroyAnalysers: releaseResources keeps an existing pair and prepareToPlay prepares it again,
 * but neither creates one. Several tests poll with sleeps because each analyser works on a thread
 * of its own.
 */
#include "product/FathomrigProcessor.h"

#include <gtest/gtest.h>
#include <functional>
#include <thread>

namespace
{
using Analyser = cmn::FftAnalyser<float>;

struct MeteringProcessor : FathomrigProcessor
{
    // Read by getAnalyserFlags when the analysers are created, so it must be set before
    // createAnalysers.
    int flags = 7;
    int getAnalyserFlags() override { return flags; }
    // Raw, non-owning pointer; null when the flags did not ask for that side or the analysers were
    // destroyed.
    Analyser* analyser (bool input) { return (input ? inputAnalyser : outputAnalyser).get(); }
    juce::CriticalSection& setupLock() { return analyserSetupLock; }

    // Both channels get the same sine at 0.05 rad per sample. position carries the phase across
    // blocks and calls, so repeated calls give one unbroken tone.
    void processSine (int numBlocks, int blockSizeToUse, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> buffer (2, blockSizeToUse);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSizeToUse; ++i)
                    buffer.setSample (c, i, amplitude * std::sin (0.05f * (float) (position + i)));
            position += blockSizeToUse;
            processBlock (buffer, midi);
        }
    }

    juce::int64 position = 0;
};
} // namespace

TEST (ProcessorMetering, FlagsChooseTheAnalysers)
{
    struct Row
    {
        int flags;
        bool input, output;
    };
    // Per the table, 7 gives both analysers, 6 only the output one, 5 only the input one and 4
    // none.
    for (const auto row : { Row { 7, true, true }, Row { 6, false, true }, Row { 5, true, false }, Row { 4, false, false } })
    {
        MeteringProcessor p;
        p.flags = row.flags;
        p.createAnalysers (false);
        EXPECT_EQ (p.analyser (true) != nullptr, row.input) << row.flags;
        EXPECT_EQ (p.analyser (false) != nullptr, row.output) << row.flags;
        // Never prepared: analysers get 44100 Hz and 1024 samples.
        if (auto* a = p.analyser (false))
        {
            // Without prepareToPlay the test expects an FFT of 4096 and a fifo of 44100 samples,
            // one second at the default rate.
            EXPECT_EQ (a->getFftSize(), 4096);
            EXPECT_EQ (a->getFifoSize(), 44100);
            EXPECT_TRUE (a->isThreadRunning());
        }
    }
}

TEST (ProcessorMetering, AnOpenEditorsAnalysersOutliveAReleaseAndFallToSilence)
{
    MeteringProcessor p;
    p.prepareToPlay (48000, 256);
    p.createAnalysers (false);
    const juce::Rectangle<float> plot (0, 0, 400, 100);
    juce::Path path;
    // A smaller y means a louder curve, so a top above the plot's centre shows that the sine has
    // reached the analyser.
    const auto spectrumTop = [&] {
        EXPECT_TRUE (p.createSpectrumPath (path, plot, 0.0f, true));
        return path.getBounds().getY();
    };
    // Polls up to 1000 times with 10 ms sleeps, about ten seconds, then checks once more so that
    // the last state decides.
    const auto waitFor = [] (const std::function<bool()>& condition) {
        for (int i = 0; i < 1000 && ! condition(); ++i)
            juce::Thread::sleep (10);
        return condition();
    };
    ASSERT_TRUE (waitFor ([&] {
        p.processSine (2, 256);
        return spectrumTop() < plot.getCentreY();
    }));

    // The device stops: no more blocks, and the view is told of every frame until the curves lie
    // on the floor, as after silent input.
    p.releaseResources();
    ASSERT_NE (p.analyser (true), nullptr);
    EXPECT_TRUE (p.analyser (true)->isThreadRunning());
    // told accumulates because analysersHaveNewData clears what it reports; a single call could
    // miss the frame that announced the decay.
    bool told = false;
    EXPECT_TRUE (waitFor ([&] {
        told = p.analysersHaveNewData() || told;
        return spectrumTop() >= plot.getBottom();
    })) << "the spectrum stays " << plot.getBottom() - spectrumTop() << " px above the floor";
    EXPECT_TRUE (told);

    // The audio restarting prepares them for its rate.
    p.prepareToPlay (96000, 256);
    ASSERT_NE (p.analyser (false), nullptr);
    // At 96000 Hz the input analyser's FFT grows to 16384 from the 4096 it had at 48000.
    EXPECT_EQ (p.analyser (true)->getFftSize(), 16384);
    EXPECT_TRUE (p.analyser (false)->isThreadRunning());
    EXPECT_TRUE (waitFor ([&] {
        p.processSine (2, 256);
        return spectrumTop() < plot.getCentreY();
    }));

    // Once the editor has closed there are none, released or prepared.
    p.destroyAnalysers();
    p.releaseResources();
    p.prepareToPlay (48000, 256);
    EXPECT_EQ (p.analyser (true), nullptr);
    EXPECT_EQ (p.analyser (false), nullptr);
}

TEST (ProcessorMetering, PrepareToPlayPreparesExistingAnalysersAgain)
{
    MeteringProcessor p;
    p.prepareToPlay (44100, 512);
    p.createAnalysers (false);
    auto* input = p.analyser (true);
    p.prepareToPlay (96000, 512);
    // The same object: preparing again resizes the existing analyser in place, so pointers already
    // taken to it still refer to it.
    EXPECT_EQ (p.analyser (true), input);
    EXPECT_EQ (input->getFftSize(), 16384);
    EXPECT_EQ (input->getFifoSize(), 96000);
}

TEST (ProcessorMetering, NewDataTakesTheInputFlagFirst)
{
    MeteringProcessor p;
    p.createAnalysers (false);
    p.releaseResources();
    EXPECT_FALSE (p.analysersHaveNewData());

    // Unprepared analysers run no thread, so only the test sets their flags.
    p.createAnalysers (false);
    // The threads are stopped first so that only the test writes newData.
    for (auto input : { true, false })
    {
        p.analyser (input)->stopThread (1000);
        p.analyser (input)->newData = true;
    }
    // Each call clears one flag, input first: this call takes the input flag and leaves the output
    // one set, the next call takes that one, and the third finds none.
    EXPECT_TRUE (p.analysersHaveNewData());
    EXPECT_TRUE (p.analyser (false)->newData.load());
    EXPECT_TRUE (p.analysersHaveNewData());
    EXPECT_FALSE (p.analysersHaveNewData());
}

TEST (ProcessorMetering, SpectrumOfProcessedAudio)
{
    MeteringProcessor p;
    p.prepareToPlay (44100, 512);
    p.createAnalysers (false);

    bool newData = false;
    // Up to 5000 one-block rounds with a 1 ms sleep each give the analyser thread time to finish a
    // frame.
    for (int i = 0; i < 5000 && ! newData; ++i)
    {
        p.processSine (1, 512);
        newData = p.analysersHaveNewData();
        juce::Thread::sleep (1);
    }
    ASSERT_TRUE (newData);

    juce::Path path;
    EXPECT_TRUE (p.createSpectrumPath (path, { 0, 0, 400, 200 }, 10.0f, true));
    EXPECT_FALSE (path.isEmpty());
    // Levels without a level mode read -100.
    EXPECT_EQ (p.getAnalyserLevel (true), -100.0f);
}

TEST (ProcessorMetering, ViewsSkipAFrameWhileTheAnalysersChange)
{
    MeteringProcessor p;
    p.flags = 0x17;
    p.createAnalysers (false);
    p.analyser (true)->newData = true;

    std::atomic<bool> held { false }, release { false };
    // Holds the setup lock on another thread until released, as the message thread does while it
    // changes the analysers.
    std::thread manager ([&]
    {
        const juce::ScopedLock lock (p.setupLock());
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! held)
        std::this_thread::yield();

    juce::Path path;
    path.addRectangle (0, 0, 10, 10);
    // The readers do not wait for the lock: they return false, leave the rectangle already in path
    // untouched, report no news and read -100.
    EXPECT_FALSE (p.createSpectrumPath (path, { 0, 0, 100, 100 }, 0.0f, true));
    EXPECT_FALSE (path.isEmpty());
    EXPECT_FALSE (p.analysersHaveNewData());
    EXPECT_EQ (p.getAnalyserLevel (true), -100.0f);

    release = true;
    manager.join();
    // The input flag set before the lock was taken survives the skipped reads.
    EXPECT_TRUE (p.analysersHaveNewData());
}

TEST (ProcessorMetering, MetersKeepTheirMeasurersAcrossPreparations)
{
    MeteringProcessor p;
    const auto input = p.inputMeasurer;
    cmn::LevelMeasurer::Client inputClient, outputClient;
    p.inputMeasurer->addClient (&inputClient);
    p.outputMeasurer->addClient (&outputClient);

    for (const auto rate : { 44100.0, 48000.0 })
    {
        p.prepareToPlay (rate, 256);
        EXPECT_EQ (p.inputMeasurer, input);
        // Amplitude 0.5 gives 20·log10(0.5) ≈ -6.02 dB, the level expected after the blocks.
        EXPECT_EQ (inputClient.read (0).levelDb, -100.0f);  // reset by the preparation

        p.processSine (4, 256);
        EXPECT_NEAR (inputClient.read (0).levelDb, -6.02f, 0.1f) << rate;
        EXPECT_GT (outputClient.read (1).levelDb, -100.0f) << rate;
        EXPECT_EQ (inputClient.getNumValues(), 2);
        p.releaseResources();
    }
    p.inputMeasurer->removeClient (&inputClient);
    p.outputMeasurer->removeClient (&outputClient);
}
