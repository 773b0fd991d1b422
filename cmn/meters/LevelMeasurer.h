#pragma once

#include "cmn/platform/RealtimeSpinLock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

namespace cmn
{

/** Turns audio blocks into peak, RMS or mean-and-spread readings for the level meters. Each reader
    registers a Client record; the audio thread writes every block's readings into every record,
    keeping per channel the loudest one until the reader takes it. */
class LevelMeasurer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LevelMeasurer>;

    static constexpr int maxChannels = 8;

    struct Reading
    {
        juce::uint32 timeMs = 0;
        float levelDb = -100.0f;
    };

    /** A reader's record. Its contents are guarded by its own spin lock, so a reader never waits
        for a whole block to be measured, and the audio thread, which only tries the lock a few
        times, skips a record that a reader holds for that block instead of waiting for it. */
    struct Client
    {
        Reading values[maxChannels];
        juce::uint8 clipped[maxChannels] = {};
        Reading spare;
        int numValues = 0;
        int resetFlag = 1;
        std::atomic<int> spinLock { 0 };

        /** Stores the reading when it is at least as loud as the stored one. */
        void offer (int index, Reading reading) noexcept;
        void setClipped (int index) noexcept;
        void setNumValues (int count) noexcept;
        /** The loudest reading since the last read; the slot is then marked read (-100 dB). */
        Reading read (int index) noexcept;
        void reset() noexcept;

        int getNumValues() noexcept;
        bool isClipped (int index) noexcept;

        /** Waits for the lock, yielding after 21 attempts. Not for the audio thread. */
        void lock() noexcept;
        /** Makes 21 attempts without waiting; true when the lock is held. */
        bool tryLock() noexcept;
        void unlock() noexcept;

        /** offer and setClipped with the lock held. */
        void offerLocked (int index, Reading reading, bool clip) noexcept;
    };

    LevelMeasurer();
    ~LevelMeasurer() override;

    void addClient (Client* client);
    void removeClient (Client* client);
    void resetAllClients();

    /** Audio thread: measures samples 0 to numSamples - 1 of every channel. */
    void measureBlock (const juce::AudioBuffer<float>& buffer, int numSamples);

    static void getMeanPeakAndSpread (const juce::AudioBuffer<float>& buffer, float& mean, float& spread,
                                      int numSamples);

    /** 20 log10 (x) for x > 0, else -96. */
    static float toDecibels (float gain) noexcept;

    /** The largest absolute sample value of a channel, as juce::AudioBuffer::getMagnitude gives it
        (0 for a buffer marked clear), in a single pass; NaN samples are left out. */
    static float getMagnitude (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept;

    /** 0 peak, 1 RMS, anything else mean and spread of the channel peaks. */
    std::atomic<int> mode { 0 };
    std::atomic<float> overallLevelDb { -100.0f };

private:
    void updateOverallLevel (float blockMaxDb) noexcept;

    juce::Array<Client*> clients;
    // Tried by the audio thread, which takes no mutex; readers hold it only to change the list.
    platform::RealtimeSpinLock clientLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeasurer)
};

} // namespace cmn
