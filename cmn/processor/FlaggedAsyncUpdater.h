#pragma once

#include <juce_events/juce_events.h>

/** Whether the caller runs on the message thread. MessageManager::isThisTheMessageThread takes a
    lock; this reads the thread's id without one, so the audio thread may ask. */
inline bool isOnMessageThreadWithoutLock() noexcept
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

/** Asynchronous-update base whose subclasses keep their own changed flags and consume them in
    handleAsyncUpdate on the message thread. A flag set on the message thread is followed by
    triggerAsyncUpdate at once; one set on another thread, the audio thread included, posts
    nothing (posting locks and calls the system) and waits for the poll, which runs
    handleAsyncUpdate every pollIntervalMs while polling is on. */
class FlaggedAsyncUpdater : public juce::AsyncUpdater
{
public:
    static constexpr int pollIntervalMs = 30;

    ~FlaggedAsyncUpdater() override = default;
    void handleAsyncUpdate() override = 0;

protected:
    /** Call after setting a flag, on any thread: posts the update only on the message thread. */
    void triggerAsyncUpdateOnMessageThread() noexcept
    {
        if (isOnMessageThreadWithoutLock())
            triggerAsyncUpdate();
    }

    /** Stop before the subclass's members go: the poll calls handleAsyncUpdate. */
    void startPolling() { poll.startTimer (pollIntervalMs); }
    void stopPolling() { poll.stopTimer(); }

private:
    struct Poll : juce::Timer
    {
        explicit Poll (FlaggedAsyncUpdater& o) : owner (o) {}
        void timerCallback() override { owner.handleAsyncUpdate(); }
        FlaggedAsyncUpdater& owner;
    };
    Poll poll { *this };
};
