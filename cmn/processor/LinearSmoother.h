#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>
#include <limits>

namespace cmn
{

/** Equality within the float tolerance: absolute near zero, relative elsewhere; values that are
    not finite are equal only when identical. */
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;
    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
}

/** A linear ramp in the manner of juce::SmoothedValue, except that a new target within the float
    tolerance of the present one leaves a running ramp alone (JUCE 7.0.5 compares exactly). */
class LinearSmoother
{
public:
    /** Sets the ramp length and jumps to the target. */
    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        target = currentValue = value;
        countdown = 0;
    }

    void setTargetValue (float newTarget) noexcept
    {
        if (approximatelyEqual (newTarget, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (newTarget);
            return;
        }

        target = newTarget;
        countdown = stepsToTarget;
        step = (target - currentValue) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        if (countdown > 0)
            currentValue += step;
        else
            currentValue = target;
        return currentValue;
    }

    /** Scales every channel of the first numSamples samples: per sample while ramping, else by the
        target for the whole block. */
    void applyGain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        if (isSmoothing())
        {
            const auto numChannels = buffer.getNumChannels();
            auto* const* channels = buffer.getArrayOfWritePointers();
            for (int i = 0; i < numSamples; ++i)
            {
                const auto gain = getNextValue();
                for (int c = 0; c < numChannels; ++c)
                    channels[c][i] *= gain;
            }
        }
        else
        {
            buffer.applyGain (0, numSamples, target);
        }
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return currentValue; }
    float getTargetValue() const noexcept { return target; }
    int getStepsToTarget() const noexcept { return stepsToTarget; }
    int getCountdown() const noexcept { return countdown; }

private:
    float currentValue = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;
};

} // namespace cmn
