#pragma once

#include "product/AmplifierCircuit.h"

/** The amplifier circuit written straight from its formulas, one scalar sample at a time with the
    library's sin, frexp, ldexp and pow: the yardstick for AmplifierCircuit's speed and results. */
class PlainAmplifierCircuit
{
public:
    void reset();
    void processSamples (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                         const AmplifierCircuit::Controls& controls);

private:
    void applyOverdrive (double o, double& left, double& right);

    // [set][channel][band]; a filter's history as x[n-1..n-6], y[n-1..n-4].
    double xHistory[2][2][4][6] {};
    double yHistory[2][2][4][4] {};
    uint32_t noiseState = 17;
    bool useSetA = false;
    double overdriveDitherL = 0.0, overdriveDitherR = 0.0;
    AmplifierCircuit::Random15 random;
};
