#pragma once

#include <juce_events/juce_events.h>

/** Asynchronous-update base whose subclasses keep their own changed flags: set them from any
    thread, call triggerAsyncUpdate, and consume them in handleAsyncUpdate on the message thread. */
class FlaggedAsyncUpdater : public juce::AsyncUpdater
{
public:
    ~FlaggedAsyncUpdater() override = default;
    void handleAsyncUpdate() override = 0;
};
