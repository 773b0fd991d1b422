#include "LevelMeasurer.h"

namespace cmn
{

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
    spinLock.exchange (0, std::memory_order_release);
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
    const juce::SpinLock::ScopedLockType lock (clientLock);
    clients.add (client);
}

void LevelMeasurer::removeClient (Client* client)
{
    const juce::SpinLock::ScopedLockType lock (clientLock);
    clients.removeFirstMatchingValue (client);
}

void LevelMeasurer::resetAllClients()
{
    const juce::SpinLock::ScopedLockType lock (clientLock);
    for (auto* client : clients)
        client->reset();
    overallLevelDb.exchange (-100.0f);
}

float LevelMeasurer::toDecibels (float gain) noexcept
{
    return gain > 0.0f ? 20.0f * std::log10 (gain) : -96.0f;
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
        const auto p = buffer.getMagnitude (c, 0, numSamples);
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
    const juce::SpinLock::ScopedTryLockType lock (clientLock);
    if (! lock.isLocked() || clients.isEmpty())
        return;

    const auto timeMs = juce::Time::getApproximateMillisecondCounter();
    const auto currentMode = mode.load();
    // Compared in single precision: 0.999f is just above 0.999 in double.
    constexpr float clipLevel = 0.999f;

    Reading readings[maxChannels];
    bool clips[maxChannels] = {};
    int numReadings = 0, numValues = -1; // -1: the records keep their count
    auto blockMaxDb = -100.0f;

    if (currentMode == 0 || currentMode == 1)
    {
        numReadings = juce::jmin (buffer.getNumChannels(), maxChannels);
        for (int c = 0; c < numReadings; ++c)
        {
            const auto p = currentMode == 0 ? buffer.getMagnitude (c, 0, numSamples)
                                            : (numSamples > 0 ? buffer.getRMSLevel (c, 0, numSamples) : 0.0f);
            readings[c] = { timeMs, toDecibels (p) };
            clips[c] = p > clipLevel;
            blockMaxDb = juce::jmax (blockMaxDb, readings[c].levelDb);
        }
        if (numReadings > 0)
            numValues = numReadings;
    }
    else
    {
        float mean = 0.0f, spread = 0.0f;
        getMeanPeakAndSpread (buffer, mean, spread, numSamples);
        readings[0] = { timeMs, toDecibels (mean) };
        readings[1] = { timeMs, toDecibels (spread) };
        clips[0] = mean > clipLevel;
        clips[1] = spread > clipLevel;
        numReadings = numValues = 2;
        blockMaxDb = juce::jmax (-100.0f, readings[0].levelDb);
    }

    for (auto* client : clients)
    {
        // A reader holding its record right now would make the audio thread wait: that record
        // misses this block instead.
        if (! client->tryLock())
            continue;
        for (int i = 0; i < numReadings; ++i)
            client->offerLocked (i, readings[i], clips[i]);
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
    const auto oldValue = normalise (overallLevelDb.load());
    const auto newValue = normalise (blockMaxDb);

    float value;
    if (newValue > oldValue)
        value = newValue;
    else
        value = oldValue > 0.0f ? oldValue * 0.98f : 0.0f;

    value = juce::jlimit (0.0f, 1.0f, value);
    overallLevelDb.exchange (juce::jlimit (-100.0f, 24.0f, value * 144.0f - 120.0f));
}

} // namespace cmn
