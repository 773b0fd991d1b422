#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

namespace cmn::platform
{

/** A spin lock that the audio thread only ever tries, every block: trying it is one compare-and-swap
    and releasing it a plain store, where juce::SpinLock's release is a full memory fence, which costs
    the audio thread as much again. Other threads may wait for it, yielding as juce::SpinLock does. */
class RealtimeSpinLock
{
public:
    RealtimeSpinLock() = default;

    bool tryEnter() const noexcept
    {
        bool expected = false;
        return held.compare_exchange_strong (expected, true, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void enter() const noexcept
    {
        for (int attempt = 0; ! tryEnter(); ++attempt)
            if (attempt >= 20)
                juce::Thread::yield();
    }

    void exit() const noexcept { held.store (false, std::memory_order_release); }

    using ScopedLockType = juce::GenericScopedLock<RealtimeSpinLock>;
    using ScopedTryLockType = juce::GenericScopedTryLock<RealtimeSpinLock>;

    RealtimeSpinLock (const RealtimeSpinLock&) = delete;
    RealtimeSpinLock& operator= (const RealtimeSpinLock&) = delete;

private:
    mutable std::atomic<bool> held { false };
};

} // namespace cmn::platform
