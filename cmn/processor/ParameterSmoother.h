#pragma once

#include "LinearSmoother.h"
#include <atomic>
#include <map>

/** One entry of the processor's smoother map. The message thread publishes new targets through
    the atomic pending slot; only the thread that processes audio touches the smoother itself. */
struct SmoothedParameter
{
    std::atomic<bool> changed { false };
    cmn::LinearSmoother smoother;

    /** Message thread: hands a new target to the audio thread. */
    void publishTarget (float target) noexcept
    {
        pendingTarget.store (target, std::memory_order_relaxed);
        pending.store (true, std::memory_order_release);
    }

    /** Audio thread (or the host's thread while preparing): takes a published target. */
    void applyPendingTarget() noexcept
    {
        if (pending.exchange (false, std::memory_order_acquire))
            smoother.setTargetValue (pendingTarget.load (std::memory_order_relaxed));
    }

private:
    std::atomic<float> pendingTarget { 0.0f };
    std::atomic<bool> pending { false };
};

/** Smoothers by parameter id. Its shape is fixed after construction, so lookups are safe on every
    thread. */
using ParameterSmootherMap = std::map<juce::String, SmoothedParameter>;
