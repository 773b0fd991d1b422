#include "FftAnalyser.h"

#include "cmn/platform/CpuFeatures.h"

#include <chrono>

namespace cmn
{

void roundPathCorners (juce::Path& path, float radius, int numPoints)
{
    juce::Path rounded;
    rounded.preallocateSpace (5 * numPoints);
    rounded.addPath (path.createPathWithRoundedCorners (radius));
    path.swapWithPath (rounded);
}

namespace
{
int chooseFftSize (double sampleRate) noexcept
{
    return sampleRate > 48000.0 ? 1 << 14 : 1 << 12;
}

/** dest = a + b, for the audio thread's every block. */
__attribute__ ((always_inline)) inline void sumLoop (float* __restrict dest, const float* __restrict a,
                                                     const float* __restrict b, int count) noexcept
{
#pragma GCC unroll 4
    for (int i = 0; i < count; ++i)
        dest[i] = a[i] + b[i];
}

#if defined(__x86_64__) || defined(__i386__)
// Twice the width of JUCE's vector operations where the processor has it.
__attribute__ ((target ("avx"))) void sumLoopAvx (float* __restrict dest, const float* __restrict a,
                                                  const float* __restrict b, int count) noexcept
{
    sumLoop (dest, a, b, count);
}
#endif

void sumInto (float* __restrict dest, const float* __restrict a, const float* __restrict b, int count) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (platform::cpuHasAvx())
        return sumLoopAvx (dest, a, b, count);
#endif
    sumLoop (dest, a, b, count);
}

/** Values of an averager's row at or below this (-140 dB) change no view, whose floor is -96 dB: a
    circuit's tail or denormal fill that goes on changing under it, after the sound has stopped, is
    no news. */
constexpr float newsFloor = 1.0e-7f;

juce::int64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
} // namespace

//==============================================================================
FftAnalyser<float>::SpectrumAverager::SpectrumAverager()
{
    rowBuffer.setSize (6, 1);
    rowBuffer.clear();
    input.setSize (1, 1);
    input.clear();
}

void FftAnalyser<float>::SpectrumAverager::setSize (int rows, int length)
{
    if (rows != rowBuffer.getNumChannels() || length != rowBuffer.getNumSamples())
        rowBuffer.setSize (rows, length);
    rowBuffer.clear();
    writeRow = 1;
    input.clear();
}

bool FftAnalyser<float>::SpectrumAverager::push (const juce::AudioBuffer<float>& frame)
{
    const auto rows = rowBuffer.getNumChannels();
    const auto length = rowBuffer.getNumSamples();
    const auto gain = 1.0f / (float) ((rows - 1) * length);
    const auto* replaced = rowBuffer.getReadPointer (writeRow);
    const auto* values = frame.getReadPointer (0);
    bool changed = false;
    for (int i = 0; i < length && ! changed; ++i)
    {
        const auto value = values[i] * gain;
        changed = replaced[i] != value && (replaced[i] > newsFloor || value > newsFloor);
    }

    rowBuffer.copyFrom (writeRow, 0, values, length, gain);
    // Summed afresh, not kept as a running sum: taking a huge frame out of the sum again would
    // leave its rounding error behind for good, far larger than everything after it.
    rowBuffer.copyFrom (0, 0, rowBuffer, 1, 0, length);
    for (int row = 2; row < rows; ++row)
        rowBuffer.addFrom (0, 0, rowBuffer, row, 0, length);
    if (++writeRow >= rows)
        writeRow = 1;
    return changed;
}

//==============================================================================
FftAnalyser<float>::FftAnalyser (int analyserFlags, double initialSampleRate, Clock clockToUse)
    : juce::Thread ("Oscilloscope"),
      flags (analyserFlags),
      clock (clockToUse ? std::move (clockToUse) : Clock (steadyMilliseconds))
{
    allocateFrame (chooseFftSize (initialSampleRate));
}

FftAnalyser<float>::~FftAnalyser()
{
    stopAnalysing();
}

void FftAnalyser<float>::stopAnalysing()
{
    // Wakes the loop at once instead of letting it finish its 100 ms wait.
    signalThreadShouldExit();
    dataEvent.signal();
    stopThread (1000);
}

void FftAnalyser<float>::allocateFrame (int newFftSize)
{
    const juce::ScopedLock lock (spectrumLock);
    fftSize = newFftSize;
    frameBuffer.setSize (1, 2 * newFftSize);

    if ((flags & spectrumFlag) != 0)
    {
        fft.init ((size_t) newFftSize);
        magnitudes.setSize (1, newFftSize);
        magnitudes.clear();
        spectrumAverage.setSize (6, newFftSize);
        if ((flags & peakHoldFlag) != 0)
        {
            peakHold.setSize (1, newFftSize);
            peakHold.clear();
        }
        window = std::make_unique<juce::dsp::WindowingFunction<float>> (
            (size_t) newFftSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f);
    }
}

void FftAnalyser<float>::prepare (double newSampleRate, int blockSize)
{
    if (! (newSampleRate > 0.0 && std::isfinite (newSampleRate)) || blockSize <= 0)
        return;

    // The thread reads the buffers resized below.
    stopAnalysing();

    const auto newFftSize = chooseFftSize (newSampleRate);
    if (newFftSize != fftSize)
        allocateFrame (newFftSize);

    {
        const juce::ScopedLock lock (spectrumLock);
        sampleRate = (float) newSampleRate;
        // A non-finite frame before this point must not stay in the averages.
        if ((flags & spectrumFlag) != 0)
            spectrumAverage.setSize (6, fftSize);
        peakHold.clear();
    }

    const auto now = clock();
    lastFrameTimeMs = now;
    lastInputMs = now;
    lastSeenPushCount = pushCount.load();
    silenceIntervalMs = juce::jmax (100, juce::roundToInt (blockSize * 1000.0 / newSampleRate));

    // At least two frames, so that the FIFO can always fill a frame at very low rates.
    fifoSize = juce::jmax ((int) newSampleRate, 2 * fftSize);
    fifo.setSize (1, fifoSize);
    fifoData = fifo.getWritePointer (0);
    writePos = 0;
    readPos = 0;
    skipNextFrame = true;

    silenceBlockLength = blockSize;
    pendingSilence = 0;
    wakeAtMs = 0;

    levelDb = -100.0f;
    // Two rows at least: one running sum and one frame.
    levelAverage.setSize (juce::jmax (2, 8192 / blockSize), 1);

    prepared = true;
    startThread (juce::Thread::Priority::normal);
}

void FftAnalyser<float>::pushBlock (const juce::AudioBuffer<float>& buffer, int startChannel, int numChannels)
{
    pushBlock (buffer, startChannel, numChannels, clock());
}

void FftAnalyser<float>::pushBlock (const juce::AudioBuffer<float>& buffer, int, int numChannels, juce::int64 nowMs)
{
    if (! prepared.load (std::memory_order_acquire))
        return;

    // Only this thread writes these: plain stores, no locked increment; the time first, so that a
    // reader of the count sees it.
    lastPushMs.store (nowMs, std::memory_order_relaxed);
    lastPushLength.store (buffer.getNumSamples(), std::memory_order_relaxed);
    pushCount.store (pushCount.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    const auto numSamples = buffer.getNumSamples();

    if ((flags & (rmsLevelFlag | peakLevelFlag)) != 0 && numChannels > 0)
    {
        float sum = 0.0f;
        for (int i = 0; i < numChannels && i < buffer.getNumChannels(); ++i)
        {
            const auto level = (flags & rmsLevelFlag) != 0 ? (numSamples > 0 ? buffer.getRMSLevel (i, 0, numSamples) : 0.0f)
                                                            : buffer.getMagnitude (i, 0, numSamples);
            if (std::isfinite (level))
                sum += level;
        }
        levelAverage.input.setSample (0, 0, sum / (float) numChannels);
        levelAverage.push (levelAverage.input);
        const auto average = levelAverage.getAverage()[0];
        levelDb = average > 0.0f ? juce::jmax (20.0f * std::log10 (average), -100.0f) : -100.0f;
    }

    writeToFifo (buffer, numChannels, nowMs);
}

void FftAnalyser<float>::writeToFifo (const juce::AudioBuffer<float>& buffer, int numChannels, juce::int64 nowMs)
{
    // Only the audio thread writes the FIFO and its write position.
    const auto r = readPos.load (std::memory_order_acquire);
    const auto w = writePos.load (std::memory_order_relaxed);
    const auto freeSpace = r > w ? r - w : r + fifoSize - w;
    const auto length = buffer.getNumSamples();
    if (length >= freeSpace)
        return;

    const auto first = juce::jmin (length, fifoSize - w);
    const auto second = length - first;
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());

    using Vector = juce::FloatVectorOperations;
    if (numChannels <= 0)
    {
        Vector::clear (fifoData + w, first);
        Vector::clear (fifoData, second);
    }
    else if (numChannels == 1)
    {
        const auto* source = buffer.getReadPointer (0);
        Vector::copy (fifoData + w, source, first);
        Vector::copy (fifoData, source + first, second);
    }
    else
    {
        // The first two channels in one pass, as a stereo block has them.
        const auto* left = buffer.getReadPointer (0);
        const auto* right = buffer.getReadPointer (1);
        sumInto (fifoData + w, left, right, first);
        sumInto (fifoData, left + first, right + first, second);
    }
    for (int c = 2; c < numChannels; ++c)
    {
        const auto* source = buffer.getReadPointer (c);
        Vector::add (fifoData + w, source, first);
        Vector::add (fifoData, source + first, second);
    }

    const auto end = w + length;
    const auto newWritePos = end < fifoSize ? end : end - fifoSize;

    // A read position that moved since it was loaded only makes the count too high, so a block that
    // leaves no complete frame is known here, and the thread has nothing to be woken for.
    if (fifoSize - freeSpace + length < fftSize)
    {
        writePos.store (newWritePos, std::memory_order_release);
        return;
    }

    // Sequentially consistent with the thread's store of its wake time and its load of this position:
    // either this side sees the time the thread is about to sleep until, or the thread sees the frame.
    // Only blocks that complete a frame pay for the fence.
    writePos.store (newWritePos);

    // The thread sleeps until its frame is due, so in real time it needs no wake; it is woken when it
    // would take a complete frame later than the bound.
    auto wakeAt = wakeAtMs.load();
    if (wakeAt > nowMs + maxFrameDelayMs && wakeAtMs.compare_exchange_strong (wakeAt, 0))
        dataEvent.signal();
}

int FftAnalyser<float>::getNumSamplesAvailable() const noexcept
{
    const auto available = (writePos.load() - readPos.load()) % fifoSize;
    return available < 0 ? available + fifoSize : available;
}

void FftAnalyser<float>::run()
{
    while (! threadShouldExit())
    {
        if (processPending())
            continue;
        const auto wakeAt = scheduleWake();
        const auto now = clock();
        if (wakeAt > now)
            dataEvent.wait ((int) (wakeAt - now));
    }
}

juce::int64 FftAnalyser<float>::nextLookMs (juce::int64 nowMs, int missingSamples, juce::int64 lastPushMs,
                                            int lastPushLength, double sampleRate, int silenceIntervalMs) noexcept
{
    if (missingSamples <= 0)
        return nowMs;
    if (lastPushLength <= 0 || nowMs - lastPushMs > silenceIntervalMs)
        return nowMs + idleWaitMs;

    const auto blocks = (missingSamples + lastPushLength - 1) / lastPushLength;
    // A millisecond more for the clock's resolution: the time of the last block is rounded down.
    const auto due = lastPushMs + (juce::int64) std::ceil ((double) blocks * lastPushLength * 1000.0 / sampleRate) + 1;
    if (due > nowMs)
        return juce::jmin (due, nowMs + idleWaitMs);
    // Late, or the host has stopped: looks again well within the bound, so the audio thread has no
    // need to wake it, until the silence interval has passed.
    return nowMs + maxFrameDelayMs / 2;
}

juce::int64 FftAnalyser<float>::scheduleWake()
{
    const auto now = clock();
    const auto missing = fftSize - getNumSamplesAvailable() - pendingSilence;
    const auto wakeAt = nextLookMs (now, missing, lastPushMs.load (std::memory_order_relaxed),
                                    lastPushLength.load (std::memory_order_relaxed), sampleRate, silenceIntervalMs);
    wakeAtMs.store (wakeAt);
    // A block that completed a frame before the audio thread could see the time above.
    if (getNumSamplesAvailable() + pendingSilence >= fftSize)
        return now;
    return wakeAt;
}

bool FftAnalyser<float>::processPending()
{
    const auto now = clock();
    const auto pushes = pushCount.load (std::memory_order_acquire);
    if (pushes != lastSeenPushCount)
    {
        lastSeenPushCount = pushes;
        // The thread is not woken for every block, so the audio thread says when its last one came.
        lastInputMs = lastPushMs.load (std::memory_order_relaxed);
        // Audio arrives again: silence never goes in between.
        pendingSilence = 0;
    }

    if (getNumSamplesAvailable() + pendingSilence >= fftSize)
    {
        analyseFrame();
        lastFrameTimeMs = now;
    }

    if (getNumSamplesAvailable() + pendingSilence >= fftSize)
        return true;

    // Silence lets the display fall when the host stops processing; it is never mixed into audio that
    // is still arriving. It follows the FIFO's samples without being written into the FIFO, which thus
    // keeps the audio thread as its only writer.
    if (now - lastInputMs > silenceIntervalMs && now - lastFrameTimeMs > silenceIntervalMs)
    {
        pendingSilence += silenceBlockLength;
        return true;
    }
    return false;
}

void FftAnalyser<float>::analyseFrame()
{
    const auto n = fftSize;
    const auto r = readPos.load (std::memory_order_relaxed);
    // The FIFO's samples first, then the silence that follows them.
    const auto fromFifo = juce::jmin (n, getNumSamplesAvailable());
    const auto first = juce::jmin (fromFifo, fifoSize - r);

    auto* frame = frameBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (frame, fifoData + r, first);
    juce::FloatVectorOperations::copy (frame + first, fifoData, fromFifo - first);
    juce::FloatVectorOperations::clear (frame + fromFifo, n - fromFifo);

    const auto fromFifoConsumed = juce::jmin (n / 2, fromFifo);
    readPos.store ((r + fromFifoConsumed) % fifoSize, std::memory_order_release);
    pendingSilence -= n / 2 - fromFifoConsumed;

    if (skipNextFrame)
    {
        skipNextFrame = false;
        return;
    }

    // A frame that leaves the averaged spectrum as it was is no news: the view would draw the same
    // picture again. Level readings are always news.
    auto news = flags != 0;

    if ((flags & spectrumFlag) != 0)
    {
        window->multiplyWithWindowingTable (frame, (size_t) n);
        auto* mags = magnitudes.getWritePointer (0);
        fft.forwardMagnitudes (frame, mags);
        // One bad sample must not stay in the running sums for good.
        for (int k = 0; k <= n / 2; ++k)
            if (! std::isfinite (mags[k]))
                mags[k] = 0.0f;

        const juce::ScopedLock lock (spectrumLock);
        news = spectrumAverage.push (magnitudes) || (flags & (rmsLevelFlag | peakLevelFlag)) != 0;
        if ((flags & peakHoldFlag) != 0)
        {
            auto* peaks = peakHold.getWritePointer (0);
            const auto* average = spectrumAverage.getAverage();
            for (int k = 0; k < n; ++k)
                peaks[k] = juce::jmax (peaks[k], average[k]);
        }
    }

    if (news)
        newData = true;
}

float FftAnalyser<float>::getAverageMagnitude (int bin)
{
    const juce::ScopedLock lock (spectrumLock);
    return juce::isPositiveAndBelow (bin, spectrumAverage.getLength()) ? spectrumAverage.getAverage()[bin] : 0.0f;
}

float FftAnalyser<float>::getPeakHoldMagnitude (int bin)
{
    const juce::ScopedLock lock (spectrumLock);
    return juce::isPositiveAndBelow (bin, peakHold.getNumSamples()) ? peakHold.getSample (0, bin) : 0.0f;
}

void FftAnalyser<float>::createSpectrumPath (juce::Path& path, juce::Rectangle<float> bounds, float cornerRadius,
                                             float minFrequency, float maxFrequency, double minDb, double maxDb)
{
    if ((flags & spectrumFlag) == 0)
        return;

    int numPoints = 0;
    {
        const juce::ScopedLock lock (spectrumLock);
        const auto length = spectrumAverage.getLength();
        const auto* average = spectrumAverage.getAverage();
        const auto bottom = bounds.getBottom();

        path.clear();
        path.preallocateSpace (3 * length + 12);
        path.startNewSubPath (bounds.getX(), bottom);

        auto map = [&] (float magnitude)
        {
            const auto db = magnitude > 0.0f ? juce::jmax ((double) (20.0f * std::log10 (magnitude)), minDb) : minDb;
            return (float) (bottom - bounds.getHeight() * (db - minDb) / (maxDb - minDb));
        };

        const auto logRange = std::log (maxFrequency / minFrequency);
        int lastX = -1;
        for (int i = 0; i < length; ++i)
        {
            const auto f = (float) i * sampleRate / (float) fftSize;
            if (f < minFrequency)
                continue;
            if (f > maxFrequency)
                break;

            const auto t = f > 0.01f ? std::log (f / minFrequency) / logRange : 0.0f;
            const auto x = juce::roundToInt (bounds.getWidth() * t);
            if (x <= lastX)
                continue;

            const auto y = map (average[i]);
            if (lastX == -1)
            {
                path.lineTo (bounds.getX(), y);
                ++numPoints;
            }
            path.lineTo (bounds.getX() + (float) x, y);
            ++numPoints;
            lastX = x;
        }
    }

    if (cornerRadius >= 1.0f)
        roundPathCorners (path, cornerRadius, numPoints);
}

} // namespace cmn
