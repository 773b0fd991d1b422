#pragma once

#include "LinearSmoother.h"
#include <atomic>
#include <limits>
#include <map>

/** One entry of the processor's smoother map. The thread that processes audio takes each new
    target itself from the parameter's raw value, at the start of the block the change arrives in;
    only that thread (or the host's thread while preparing) touches the smoother. */
struct SmoothedParameter
{
    /** A change the message thread has not yet announced with parameterValueUpdated. */
    std::atomic<bool> changed { false };
    cmn::LinearSmoother smoother;
    /** The parameter tree's raw value; set once in the processor's constructor. */
    const std::atomic<float>* rawValue = nullptr;
    /** The raw value the present target was made from. */
    float takenValue = std::numeric_limits<float>::quiet_NaN();
};

/** Smoothers by parameter id. Its shape is fixed after construction, so lookups are safe on every
    thread. */
using ParameterSmootherMap = std::map<juce::String, SmoothedParameter>;
