#pragma once

#include "FftImpl.h"
#include "cmn/platform/WakeEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>
#include <atomic>
#include <functional>

namespace cmn
{

/** Replaces the path by a copy whose corners between straight segments are rounded. */
void roundPathCorners (juce::Path& path, float radius, int numPoints);

template <typename SampleType>
class FftAnalyser;

/** Smoothed magnitude spectrum (and optionally a smoothed level) of the audio handed to it,
    computed on a thread of its own. The audio thread only copies samples into a FIFO. */
template <>
class FftAnalyser<float> : public juce::Thread
{
public:
    enum Flags
    {
        inputAnalyserFlag = 0x01,
        outputAnalyserFlag = 0x02,
        spectrumFlag = 0x04,
        peakHoldFlag = 0x08,
        rmsLevelFlag = 0x10,
        peakLevelFlag = 0x20
    };

    /** Milliseconds from a steady clock. */
    using Clock = std::function<juce::int64()>;

    /** Moving average over the last rows - 1 frames of equal length; row 0 holds the sum. */
    class SpectrumAverager
    {
    public:
        SpectrumAverager();
        void setSize (int rows, int length);
        /** Channel 0 of the frame holds one frame of the averager's length. False when the average
            stays as it was, as far as a view can show: the frame equals the one it replaces in every
            value above -140 dB (silence after silence). */
        bool push (const juce::AudioBuffer<float>& frame);
        const float* getAverage() const noexcept { return rowBuffer.getReadPointer (0); }
        int getLength() const noexcept { return rowBuffer.getNumSamples(); }

        /** One-sample frame for callers that push single values. */
        juce::AudioBuffer<float> input;

    private:
        juce::AudioBuffer<float> rowBuffer;
        int writeRow = 1;
    };

    FftAnalyser (int flags, double sampleRate, Clock clock = {});
    ~FftAnalyser() override;

    /** Sizes the FIFO for the rate and starts the thread. Ignored for a rate or block size of 0 or
        less. Must not run while pushBlock does; the thread is stopped and restarted around it. */
    void prepare (double sampleRate, int blockSize);

    /** Audio thread: feeds channels 0 to numChannels - 1, summed. Does nothing before prepare. */
    void pushBlock (const juce::AudioBuffer<float>& buffer, int startChannel, int numChannels);
    /** The same with the block's time read by the caller from now(): analysers on one clock share
        a reading, which costs the audio thread tens of nanoseconds on some machines. */
    void pushBlock (const juce::AudioBuffer<float>& buffer, int startChannel, int numChannels, juce::int64 nowMs);
    /** Any thread: the time on this analyser's clock. */
    juce::int64 now() const { return clock(); }

    /** Any thread: a log-frequency curve of the averaged spectrum, one point per pixel column. */
    void createSpectrumPath (juce::Path& path, juce::Rectangle<float> bounds, float cornerRadius,
                             float minFrequency, float maxFrequency, double minDb, double maxDb);

    /** One pass of the thread loop; returns false when it should wait for data. */
    bool processPending();

    /** The longest a complete frame waits for the thread: the audio thread wakes a thread that would
        sleep longer (audio faster than real time, or coming again after a pause). */
    static constexpr int maxFrameDelayMs = 10;
    /** The longest the thread sleeps. */
    static constexpr int idleWaitMs = 100;

    /** When the thread looks at the FIFO next, missing samples short of a frame: while audio streams,
        when the block that completes the frame is due, counted in blocks of the last one's length
        from the time it came; when that has passed, a little later; without audio, after the idle wait. */
    static juce::int64 nextLookMs (juce::int64 nowMs, int missingSamples, juce::int64 lastPushMs, int lastPushLength,
                                   double sampleRate, int silenceIntervalMs) noexcept;

    /** After a pass of the thread loop that found nothing to do: the time up to which the thread may
        sleep, made known to the audio thread; now when a frame has come meanwhile. */
    juce::int64 scheduleWake();

    int getFlags() const noexcept { return flags; }
    int getFftSize() const noexcept { return fftSize; }
    int getFifoSize() const noexcept { return fifoSize; }
    int getSilenceIntervalMs() const noexcept { return silenceIntervalMs; }
    int getNumSamplesAvailable() const noexcept;
    /** The averaged magnitude and the peak-hold value of one bin. */
    float getAverageMagnitude (int bin);
    float getPeakHoldMagnitude (int bin);

    /** Set after every analysed frame; readers take it by exchange. */
    std::atomic<bool> newData { false };
    /** Smoothed level in dB, with a level mode on. */
    std::atomic<float> levelDb { -100.0f };

protected:
    /** Waits until the audio thread wakes the thread or the time has passed; true when it was woken. */
    bool waitForWake (int timeoutMs) noexcept { return dataEvent.wait (timeoutMs); }

private:
    void run() override;
    void stopAnalysing();
    void allocateFrame (int newFftSize);
    void writeToFifo (const juce::AudioBuffer<float>& buffer, int numChannels, juce::int64 nowMs);
    void analyseFrame();

    bool skipNextFrame = true;
    const int flags;
    // Signalled by the audio thread, which must never lock, and only when the thread would otherwise
    // take a complete frame too late: each signal to a sleeping thread costs the audio thread a
    // system call.
    platform::WakeEvent dataEvent;
    // Until when the thread sleeps; 0 once the audio thread has woken it.
    std::atomic<juce::int64> wakeAtMs { 0 };
    juce::CriticalSection spectrumLock;
    float sampleRate = 44100.0f;
    int fftSize = 0;
    juce::AudioBuffer<float> frameBuffer;
    FftImpl fft;
    juce::AudioBuffer<float> magnitudes;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> window;
    SpectrumAverager spectrumAverage;
    juce::AudioBuffer<float> peakHold;
    int fifoSize = 96000;
    std::atomic<int> readPos { 0 }, writePos { 0 };
    juce::AudioBuffer<float> fifo;
    // Both sides use the samples through this, never the buffer object, whose clear flag
    // would otherwise be written by one thread while the other reads it.
    float* fifoData = nullptr;
    juce::int64 lastFrameTimeMs = 0;
    int silenceIntervalMs = 100;
    // Silence is fed in blocks of the host's length; the samples of it not analysed yet.
    int silenceBlockLength = 0;
    int pendingSilence = 0;
    SpectrumAverager levelAverage;

    const Clock clock;
    std::atomic<bool> prepared { false };
    // Blocks from the audio thread and the time of the last one, so that silence is fed only while
    // none arrive.
    std::atomic<juce::uint32> pushCount { 0 };
    std::atomic<juce::int64> lastPushMs { 0 };
    std::atomic<int> lastPushLength { 0 };
    juce::uint32 lastSeenPushCount = 0;
    juce::int64 lastInputMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FftAnalyser)
};

} // namespace cmn
