#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <memory>

/** Pumps the message loop until the condition holds; false on timeout. */
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

/** Runs the message loop until everything posted so far, and what that posts in turn a few times
    over, has been delivered: the queue is first in, first out, so a message posted now runs after
    them. */
inline void deliverMessages (int rounds = 4)
{
    for (int i = 0; i < rounds; ++i)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        while (! *done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
}
