#pragma once

#include "product/AmplifierCircuit.h"
#include <array>

/** drive, blend, bass, middle, treble, presence, overdrive, level */
using Settings = std::array<float, 8>;
constexpr Settings defaults { 50, 100, 50, 50, 50, 0, 50, 50 };

/** The circuit's eight controls, held at the given values or ramping over rampSteps to new ones. */
struct TestControls
{
    std::array<cmn::LinearSmoother, 8> smoothers;

    explicit TestControls (const Settings& values = defaults, int rampSteps = 0)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            smoothers[i].setCurrentAndTargetValue (values[i]);
            smoothers[i].reset (rampSteps);
        }
    }

    void setTargets (const Settings& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
            smoothers[i].setTargetValue (values[i]);
    }

    AmplifierCircuit::Controls get()
    {
        auto& s = smoothers;
        return { &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7] };
    }
};
