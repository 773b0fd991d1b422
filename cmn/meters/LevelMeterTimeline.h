#pragma once

#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <vector>

namespace cmn
{

/** A scrolling level-history curve: each path request (at most every 4 ms) samples the level
    source and redraws the history with the newest sample at the left edge, older ones moving
    right at 250 pixels per second. */
class LevelMeterTimeline
{
public:
    /** Milliseconds from a steady clock. */
    using Clock = std::function<double()>;

    explicit LevelMeterTimeline (std::function<float()> levelSource, Clock clock = {});
    virtual ~LevelMeterTimeline();

    /** Message thread. The owner keeps this and getPath from running at the same time. */
    void setArea (juce::Rectangle<int> newArea, std::pair<float, float> dbRange);

    /** Render thread: the curve, rebuilt when at least 4 ms have passed since the last one. */
    const juce::Path& getPath();

    int getCapacity() const noexcept { return capacity; }

private:
    struct Sample
    {
        // Double: seconds of uptime in float lose millisecond resolution after a few hours.
        double timeSec = 0.0;
        float levelDb = 0.0f;
    };

    int rebuild (double nowSec);

    std::vector<Sample> history { Sample() };
    int capacity = 1;
    float minDb = -100.0f, maxDb = 12.0f;
    double minIntervalMs = 4.0;
    double pixelsPerSecond = 250.0;
    double lastUpdateMs = 0.0;
    juce::Path path;
    juce::CriticalSection lock;
    juce::Rectangle<int> area;
    float cornerRadius = 10.0f;
    std::function<float()> source;
    const Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterTimeline)
};

} // namespace cmn
