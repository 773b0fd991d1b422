/*
 * Keeps a fixed-length history of level readings and turns it into a curve for drawing. setArea
 * sets the area and dB range under the lock and grows the history to one sample per pixel of
 * width. getPath rebuilds the curve at most every minIntervalMs, each rebuild pushing one new
 * source reading to the front of the history and dropping the oldest.
 */
#include "LevelMeterTimeline.h"
#include "FftAnalyser.h"

#include <cmath>

namespace cmn
{

// With no clock given, the JUCE high-resolution millisecond counter is used.
LevelMeterTimeline::LevelMeterTimeline (std::function<float()> levelSource, Clock clockToUse)
    : source (std::move (levelSource)),
      clock (clockToUse ? std::move (clockToUse) : Clock (juce::Time::getMillisecondCounterHiRes))
{
}

LevelMeterTimeline::~LevelMeterTimeline() = default;

void LevelMeterTimeline::setArea (juce::Rectangle<int> newArea, std::pair<float, float> dbRange)
{
    {
        const juce::ScopedLock sl (lock);
        area = newArea;
        minDb = dbRange.first;
        maxDb = dbRange.second;
    }

    // The history only grows: new slots copy the oldest sample, and the path gets room for the new
    // width.
    if (capacity < newArea.getWidth())
    {
        history.resize ((size_t) newArea.getWidth(), history.back());
        capacity = newArea.getWidth();
        path.clear();
        path.preallocateSpace (3 * capacity + 12);
    }
}

const juce::Path& LevelMeterTimeline::getPath()
{
    const auto now = clock();
    // The first call only starts the clock, so the first rebuild comes at least minIntervalMs
    // later.
    if (lastUpdateMs == 0.0)
        lastUpdateMs = now;

    if (now - lastUpdateMs >= minIntervalMs)
    {
        lastUpdateMs = now;
        const auto numPoints = rebuild (now / 1000.0);
        if (cornerRadius >= 1.0f)
            roundPathCorners (path, cornerRadius, numPoints);
    }
    return path;
}

int LevelMeterTimeline::rebuild (double nowSec)
{
    path.clear();
    if (! source)
        return 0;

    // A level that is not a number draws as silence rather than breaking the curve.
    const auto sourceLevel = source();
    const auto level = std::isfinite (sourceLevel) ? sourceLevel : -100.0f;
    // Every sample moves one slot older; the last one is dropped.
    std::move_backward (history.begin(), history.end() - 1, history.end());
    history[0] = { nowSec, level };

    juce::Rectangle<int> bounds;
    float low, high;
    {
        const juce::ScopedLock sl (lock);
        bounds = area;
        low = minDb;
        high = maxDb;
    }

    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0 || low == high)
        return 0;

    const auto bottom = bounds.getBottom();
    const auto right = bounds.getRight();
    int lastX = 0, lastY = 0, numPoints = 0;

    for (size_t s = 0;; ++s)
    {
        const auto& sample = history[s];
        // Example: with -100 to 12 dB and an area from y 0 to 112, -44 dB gives 112 + 56 * -112 /
        // 112 = 56, the middle.
        const auto y = juce::roundToInt (bottom + (sample.levelDb - low) * (float) (bounds.getY() - bottom) / (high - low));
        if (s == 0)
        {
            path.startNewSubPath ((float) bounds.getX(), (float) y);
            lastX = bounds.getX();
            lastY = y;
            numPoints = 1;
        }

        // A sample 0.1 s old lands 0.1 * 250 = 25 pixels right of the left edge.
        const auto x = juce::roundToInt ((nowSec - sample.timeSec) * pixelsPerSecond + bounds.getX());
        if (x != lastX && y != lastY)
        {
            path.lineTo ((float) x, (float) y);
            ++numPoints;
            lastX = x;
            lastY = y;
        }

        // Stops past the right edge, at the end of the history, or at a slot never filled (time
        // 0).
        if (x > right || s + 1 >= history.size() || history[s + 1].timeSec <= 0.0)
            break;
    }

    // Ends the curve at the right edge at the last drawn height; the returned count includes this
    // point.
    path.lineTo ((float) right, (float) lastY);
    return numPoints + 1;
}

} // namespace cmn
