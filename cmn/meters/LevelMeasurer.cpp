#include "LevelMeasurer.h"

#include "cmn/platform/CpuFeatures.h"

#if JUCE_USE_SSE_INTRINSICS
 #include <immintrin.h>
#endif

namespace cmn
{

#if JUCE_USE_SSE_INTRINSICS
namespace
{
/** The largest magnitudes in four lanes over the first samples, eight a vector, with four running
    maxima so that no step waits for the last; done is how many samples it covered. */
__attribute__ ((target ("avx"))) __m128 largestMagnitudesAvx (const float* samples, int numSamples, int& done) noexcept
{
    const auto absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    auto lanes = _mm256_setzero_ps(), lanes1 = lanes, lanes2 = lanes, lanes3 = lanes;
    int i = 0;
    // The sample is the first operand: a NaN sample never replaces the maximum.
    for (; i + 32 <= numSamples; i += 32)
    {
        lanes = _mm256_max_ps (_mm256_and_ps (_mm256_loadu_ps (samples + i), absMask), lanes);
        lanes1 = _mm256_max_ps (_mm256_and_ps (_mm256_loadu_ps (samples + i + 8), absMask), lanes1);
        lanes2 = _mm256_max_ps (_mm256_and_ps (_mm256_loadu_ps (samples + i + 16), absMask), lanes2);
        lanes3 = _mm256_max_ps (_mm256_and_ps (_mm256_loadu_ps (samples + i + 24), absMask), lanes3);
    }
    for (; i + 8 <= numSamples; i += 8)
        lanes = _mm256_max_ps (_mm256_and_ps (_mm256_loadu_ps (samples + i), absMask), lanes);
    done = i;
    lanes = _mm256_max_ps (_mm256_max_ps (lanes, lanes1), _mm256_max_ps (lanes2, lanes3));
    return _mm_max_ps (_mm256_castps256_ps128 (lanes), _mm256_extractf128_ps (lanes, 1));
}
} // namespace
#endif

//==============================================================================
bool LevelMeasurer::Client::tryLock() noexcept
{
    for (int attempt = 0; attempt < 21; ++attempt)
    {
        int expected = 0;
        if (spinLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
            return true;
    }
    return false;
}

void LevelMeasurer::Client::lock() noexcept
{
    while (! tryLock())
        juce::Thread::yield();
}

void LevelMeasurer::Client::unlock() noexcept
{
    spinLock.store (0, std::memory_order_release);
}

void LevelMeasurer::Client::offerLocked (int index, Reading reading, bool clip) noexcept
{
    if (reading.levelDb >= values[index].levelDb)
        values[index] = reading;
    if (clip)
        clipped[index] = 1;
}

void LevelMeasurer::Client::offer (int index, Reading reading) noexcept
{
    lock();
    offerLocked (index, reading, false);
    unlock();
}

void LevelMeasurer::Client::setClipped (int index) noexcept
{
    lock();
    clipped[index] = 1;
    unlock();
}

void LevelMeasurer::Client::setNumValues (int count) noexcept
{
    lock();
    numValues = count;
    unlock();
}

LevelMeasurer::Reading LevelMeasurer::Client::read (int index) noexcept
{
    lock();
    const auto result = values[index];
    values[index].levelDb = -100.0f;
    unlock();
    return result;
}

void LevelMeasurer::Client::reset() noexcept
{
    lock();
    for (auto& v : values)
        v = {};
    for (auto& c : clipped)
        c = 0;
    spare = {};
    resetFlag = 1;
    unlock();
}

int LevelMeasurer::Client::getNumValues() noexcept
{
    lock();
    const auto result = numValues;
    unlock();
    return result;
}

bool LevelMeasurer::Client::isClipped (int index) noexcept
{
    lock();
    const auto result = clipped[index] != 0;
    unlock();
    return result;
}

//==============================================================================
LevelMeasurer::LevelMeasurer()
{
    resetAllClients();
}

LevelMeasurer::~LevelMeasurer() = default;

void LevelMeasurer::addClient (Client* client)
{
    const platform::RealtimeSpinLock::ScopedLockType lock (clientLock);
    clients.add (client);
}

void LevelMeasurer::removeClient (Client* client)
{
    const platform::RealtimeSpinLock::ScopedLockType lock (clientLock);
    clients.removeFirstMatchingValue (client);
}

void LevelMeasurer::resetAllClients()
{
    const platform::RealtimeSpinLock::ScopedLockType lock (clientLock);
    for (auto* client : clients)
        client->reset();
    overallLevelDb.store (-100.0f);
}

float LevelMeasurer::toDecibels (float gain) noexcept
{
    // 20 log10 (x) as 20 log10 (2) log2 (x): the C library's log2 takes half the time of its log10,
    // which the audio thread calls for every channel of every block, and is as exact.
    constexpr float decibelsPerOctave = 6.0205999132796239f;
    return gain > 0.0f ? decibelsPerOctave * std::log2 (gain) : -96.0f;
}

float LevelMeasurer::getMagnitude (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    if (buffer.hasBeenCleared())
        return 0.0f;

    // One pass over absolute values, where JUCE finds the minimum and the maximum. A NaN never wins
    // the comparison, so NaN samples are left out.
    const auto* samples = buffer.getReadPointer (channel);
    float largest = 0.0f;
    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    // Four vectors a step, each with its own running maximum, so that no step waits for the last.
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    auto magnitudeAt = [&] (int index) { return _mm_and_ps (_mm_loadu_ps (samples + index), absMask); };
    auto lanes = _mm_setzero_ps(), lanes1 = lanes, lanes2 = lanes, lanes3 = lanes;
    if (platform::cpuHasAvx())
        lanes = largestMagnitudesAvx (samples, numSamples, i);
    for (; i + 16 <= numSamples; i += 16)
    {
        lanes = _mm_max_ps (magnitudeAt (i), lanes);
        lanes1 = _mm_max_ps (magnitudeAt (i + 4), lanes1);
        lanes2 = _mm_max_ps (magnitudeAt (i + 8), lanes2);
        lanes3 = _mm_max_ps (magnitudeAt (i + 12), lanes3);
    }
    for (; i + 4 <= numSamples; i += 4)
        lanes = _mm_max_ps (magnitudeAt (i), lanes);
    lanes = _mm_max_ps (_mm_max_ps (lanes, lanes1), _mm_max_ps (lanes2, lanes3));
    alignas (16) float lane[4];
    _mm_store_ps (lane, lanes);
    largest = juce::jmax (lane[0], lane[1], lane[2], lane[3]);
#endif
    for (; i < numSamples; ++i)
    {
        const auto magnitude = std::abs (samples[i]);
        largest = magnitude > largest ? magnitude : largest;
    }
    return largest;
}

void LevelMeasurer::getMeanPeakAndSpread (const juce::AudioBuffer<float>& buffer, float& mean, float& spread,
                                          int numSamples)
{
    const auto numChannels = buffer.getNumChannels();
    if (numChannels <= 0)
    {
        mean = spread = 0.0f;
        return;
    }

    float sum = 0.0f, maximum = 0.0f, minimum = 1.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto p = getMagnitude (buffer, c, numSamples);
        sum += p;
        maximum = juce::jmax (maximum, p);
        minimum = juce::jmin (minimum, p);
    }
    mean = sum / (float) numChannels;
    spread = juce::jmax (maximum - minimum, 0.0f);
}

void LevelMeasurer::measureBlock (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Readers are only added or removed while the lock is held: that block goes unmeasured rather
    // than making the audio thread wait.
    const platform::RealtimeSpinLock::ScopedTryLockType lock (clientLock);
    if (! lock.isLocked() || clients.isEmpty())
        return;

    const auto timeMs = juce::Time::getApproximateMillisecondCounter();
    const auto currentMode = mode.load (std::memory_order_relaxed);
    // Compared in single precision: 0.999f is just above 0.999 in double.
    constexpr float clipLevel = 0.999f;

    float levels[maxChannels];
    bool clips[maxChannels];
    int numReadings = 0, numValues = -1; // -1: the records keep their count
    auto blockMaxDb = -100.0f;

    if (currentMode == 0 || currentMode == 1)
    {
        numReadings = juce::jmin (buffer.getNumChannels(), maxChannels);
        for (int c = 0; c < numReadings; ++c)
        {
            const auto p = currentMode == 0 ? getMagnitude (buffer, c, numSamples)
                                            : (numSamples > 0 ? buffer.getRMSLevel (c, 0, numSamples) : 0.0f);
            levels[c] = toDecibels (p);
            clips[c] = p > clipLevel;
            blockMaxDb = juce::jmax (blockMaxDb, levels[c]);
        }
        if (numReadings > 0)
            numValues = numReadings;
    }
    else
    {
        float mean = 0.0f, spread = 0.0f;
        getMeanPeakAndSpread (buffer, mean, spread, numSamples);
        levels[0] = toDecibels (mean);
        levels[1] = toDecibels (spread);
        clips[0] = mean > clipLevel;
        clips[1] = spread > clipLevel;
        numReadings = numValues = 2;
        blockMaxDb = juce::jmax (-100.0f, levels[0]);
    }

    for (auto* client : clients)
    {
        // A reader holding its record right now would make the audio thread wait: that record
        // misses this block instead.
        if (! client->tryLock())
            continue;
        for (int i = 0; i < numReadings; ++i)
            client->offerLocked (i, { timeMs, levels[i] }, clips[i]);
        if (numValues >= 0)
            client->numValues = numValues;
        client->unlock();
    }

    updateOverallLevel (blockMaxDb);
}

void LevelMeasurer::updateOverallLevel (float blockMaxDb) noexcept
{
    // Normalised so that 0 stands for -120 dB and 1 for +24 dB: jumps up, falls by 2 % a block.
    auto normalise = [] (float db) { return (juce::jlimit (-120.0f, 24.0f, db) + 120.0f) / 144.0f; };
    const auto oldValue = normalise (overallLevelDb.load (std::memory_order_relaxed));
    const auto newValue = normalise (blockMaxDb);

    float value;
    if (newValue > oldValue)
        value = newValue;
    else
        value = oldValue > 0.0f ? oldValue * 0.98f : 0.0f;

    value = juce::jlimit (0.0f, 1.0f, value);
    overallLevelDb.store (juce::jlimit (-100.0f, 24.0f, value * 144.0f - 120.0f), std::memory_order_release);
}

} // namespace cmn
