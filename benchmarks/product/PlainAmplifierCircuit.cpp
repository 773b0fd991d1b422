/*
 * Runs a stereo amplifier model one sample at a time. Each sample is clamped, shaped by repeated
 * cubic overdrive passes and dithered. It is then split into four filtered bands, which are summed
 * and saturated by a quarter sine. Noise is added again, and the result is mixed with the dry
 * input and scaled by level. Filter histories live in two sets that swap every sample, so each set
 * filters every second sample. reset restores every member, including noise and dither state and
 * the set flag, to its default.
 */
#include "PlainAmplifierCircuit.h"

#include <cmath>

namespace
{
constexpr double halfPi = 1.5707963267948966;

double sign (double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }
// Output is ±1 once |v| reaches halfPi, e.g. S(0.5) ≈ 0.479, S(3) = 1. The two-argument form
// scales the input and the output by g, so g = 0 silences that band.
double S (double v) { return sign (v) * std::sin (std::min (std::abs (v), halfPi)); }
double S (double v, double g) { return sign (v) * std::sin (std::min (std::abs (v) * g, halfPi)) * g; }

// Gives the binary exponent of v rounded to float, e.g. 3.0 = 0.75·2^2 gives 2, and zero gives 0.
int exponentOf (double v)
{
    int e = 0;
    std::frexp ((float) v, &e);
    return e;
}
} // namespace

void PlainAmplifierCircuit::reset()
{
    *this = PlainAmplifierCircuit();
}

void PlainAmplifierCircuit::applyOverdrive (double o, double& L, double& R)
{
    L = std::min (std::max (L, -1.0), 1.0);
    R = std::min (std::max (R, -1.0), 1.0);
    // With o = 1, d = 4: the loop runs six passes of strength 0.6 (3.4, 2.8, … 0.4), then one
    // final pass with d = 0.4.
    double d = std::pow (2.0 * o, 2.0);
    while (d > 0.6)
    {
        d = d - 0.6;
        for (auto* x : { &L, &R })
        {
            // One pass maps x = 1 to (1 − 0.36)·1.6 = 1.024.
            const double t = std::abs (*x) * 0.6;
            *x = (*x - *x * t * t) * 1.6;
        }
    }
    for (auto* x : { &L, &R })
    {
        const double t = std::abs (*x) * d;
        *x = (*x - *x * t * t) * (d + 1.0);
    }

    // The noise is scaled to L's exponent, and only its difference from the previous sample's
    // noise is added.
    double n = random.next() / 2.5352238292040035e30 * std::ldexp (1.0, exponentOf (L) + 62);
    L = n - overdriveDitherL + L;
    overdriveDitherL = n;
    n = random.next() / 2.5352238292040035e30 * std::ldexp (1.0, exponentOf (R) + 62);
    R = n - overdriveDitherR + R;
    overdriveDitherR = n;
}

void PlainAmplifierCircuit::processSamples (const float* inL, const float* inR, float* outL, float* outR,
                                            int numSamples, const AmplifierCircuit::Controls& controls)
{
    for (int i = 0; i < numSamples; ++i)
    {
        // A null input reads as silence; near-zero samples are replaced by a tiny value from
        // noiseState.
        double dry[2] = { inL != nullptr ? inL[i] : 0.0, inR != nullptr ? inR[i] : 0.0 };
        for (auto& v : dry)
            if (std::abs (v) < 1.18e-37)
                v = noiseState * 1.18e-37;

        const float xDrive = controls.drive->getNextValue() / 100.0f;
        const float w = controls.blend->getNextValue() / 100.0f;
        const float xBass = controls.bass->getNextValue() / 100.0f;
        const float xMiddle = controls.middle->getNextValue() / 100.0f;
        const float xTreble = controls.treble->getNextValue() / 100.0f;
        const float xPresence = controls.presence->getNextValue() / 100.0f;
        const float o = controls.overdrive->getNextValue() / 100.0f;
        const float vLevel = controls.level->getNextValue();
        const double gD = 2.0 * xDrive;
        const float oneMinusW = 1.0f - w;
        const double gB = 0.25 * xBass;
        const double gM = std::pow ((double) xMiddle, 2.0);
        const double gT = 4.0 * std::pow ((double) xTreble, 3.0);
        const double gP = 8.0 * std::pow ((double) xPresence, 5.0);
        // Level 50 gives unity gain.
        const float gL = (2.0f * vLevel) / 100.0f;

        double x[2] = { dry[0], dry[1] };
        applyOverdrive (o, x[0], x[1]);

        // The flag flips only after both channels, so left and right share a set within a sample.
        const int set = useSetA ? 1 : 0;
        double out[2];
        for (int c = 0; c < 2; ++c)
        {
            const double inputs[4] = { gP * x[c], S (x[c], gT), S (x[c], gM), S (x[c], gB) };
            double y[4];
            for (int band = 0; band < 4; ++band)
            {
                const auto& k = AmplifierCircuit::bandCoefficients[band];
                double* xs = xHistory[set][c][band];
                double* ys = yHistory[set][c][band];
                y[band] = (inputs[band] + xs[5]) + k.a1 * (xs[0] + xs[4]) - (xs[1] + xs[3]) + k.a3 * xs[2]
                        - k.b4 * ys[3] + k.b3 * ys[2] - k.b2 * ys[1] + k.b1 * ys[0];
                // The histories are shifted after y is computed, so the formula reads the previous
                // samples.
                for (int j = 5; j > 0; --j)
                    xs[j] = xs[j - 1];
                xs[0] = inputs[band];
                for (int j = 3; j > 0; --j)
                    ys[j] = ys[j - 1];
                ys[0] = y[band];
            }
            double sum = S (y[0]) + S (y[1]);
            sum = sum + y[2];
            sum = sum + y[3];
            // gD = 2·drive, so drive 0 makes the circuit output zero.
            out[c] = sign (sum) * std::sin (std::min (std::abs (sum) * gD, halfPi));
        }
        useSetA = ! useSetA;

        for (int c = 0; c < 2; ++c)
        {
            const int e = exponentOf (out[c]);
            // One xorshift step per channel; the noise is centred on 2147483647 and scaled to
            // out's exponent.
            noiseState ^= noiseState << 13;
            noiseState ^= noiseState >> 17;
            noiseState ^= noiseState << 5;
            out[c] = out[c] + std::ldexp (1.0, e + 62) * (((double) noiseState - 2147483647.0) * 5.5e-36);
        }

        // A null output pointer skips that channel; w = 1 gives fully processed output.
        if (outL != nullptr)
            outL[i] = (float) ((out[0] * w + oneMinusW * dry[0]) * gL);
        if (outR != nullptr)
            outR[i] = (float) ((out[1] * w + oneMinusW * dry[1]) * gL);
    }
}
