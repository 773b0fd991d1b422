#pragma once

#include "cmn/processor/LinearSmoother.h"
#include <array>
#include <cstdint>
#include <limits>

/** The amplifier's per-sample circuit: denormal fill, overdrive pre-stage, four saturated bands in
    two alternating filter sets, the drive clip, dither, blend and level. Everything runs in double
    precision, two consecutive samples of both channels at a time in the four lanes of a vector. */
class AmplifierCircuit
{
public:
    /** Taps of a band filter:
        y[n] = (x[n] + x[n-6]) + a1 (x[n-1] + x[n-5]) - (x[n-2] + x[n-4]) + a3 x[n-3]
               - b4 y[n-4] + b3 y[n-3] - b2 y[n-2] + b1 y[n-1]. */
    struct Coefficients
    {
        double a1, a3, b1, b2, b3, b4;
    };

    enum Band { presence, treble, middle, bass, numBands };

    static constexpr Coefficients bandCoefficients[numBands] = {
        { 1.9152966321, -3.8305932641, 0.5387164389, 0.8628193852, 0.2613069963, 0.2828214615 },
        { -0.5141967433, 1.0283934866, 2.1020162751, 1.9633013869, 1.0195930909, 0.2828214615 },
        { -1.179025779, 2.358051558, 3.5142515802, 4.6638295236, 2.7785843605, 0.6292082828 },
        { -1.9193504547, 3.8387009093, 3.9145559258, 5.7487775603, 3.7538173833, 0.9195964462 },
    };

    /** One band filter's history, for a double or for a vector of lanes. */
    template <typename Sample>
    struct BandFilter
    {
        Sample x[6] {}; // x[n-1] ... x[n-6]
        Sample y[4] {}; // y[n-1] ... y[n-4]

        inline __attribute__ ((always_inline)) Sample process (Sample in, const Coefficients& c) noexcept
        {
            const Sample out = (in + x[5]) + c.a1 * (x[0] + x[4]) - (x[1] + x[3]) + c.a3 * x[2]
                             - c.b4 * y[3] + c.b3 * y[2] - c.b2 * y[1] + c.b1 * y[0];
            x[5] = x[4]; x[4] = x[3]; x[3] = x[2]; x[2] = x[1]; x[1] = x[0]; x[0] = in;
            y[3] = y[2]; y[2] = y[1]; y[1] = y[0]; y[0] = out;
            return out;
        }
    };

    /** The eight smoothed controls (raw values 0 to 100); each advances once per sample. */
    struct Controls
    {
        cmn::LinearSmoother *drive, *blend, *bass, *middle, *treble, *presence, *overdrive, *level;
    };

    /** Pseudo-random numbers from 0 to 32767, one generator per instance: the C library's rand()
        spans 31 bits on glibc and takes a global lock. */
    class Random15
    {
    public:
        void reset() noexcept { state = 1; }
        int next() noexcept
        {
            state = state * 214013u + 2531011u;
            return (int) ((state >> 16) & 0x7fffu);
        }

    private:
        uint32_t state = 1;
    };

    AmplifierCircuit();

    /** Clears every filter history and dither memory and restarts both noise generators. */
    void reset() noexcept;

    /** Runs the circuit over a block. Either pointer of a pair may be null: a missing input reads
        as 0, a missing output is not written. Input and output may be the same channel. */
    void processSamples (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                         const Controls& controls) noexcept;

    /** The overdrive pre-stage with its dither, on one sample per channel (amount 0 to 1). */
    void applyOverdrive (double amount, double& left, double& right) noexcept;

private:
    // Lanes: the left and right channel of filter set B, then those of set A. Consecutive samples
    // use different sets, so a pair of samples runs through the circuit side by side.
    using Vec4 = double __attribute__ ((vector_size (32)));
    struct Kernel;

    /** The gains of one sample, from the eight raw control values. */
    struct Mapping
    {
        using Values = std::array<float, 8>; // in the order of Controls

        double drive = 0, wet = 0, dry = 0, bass = 0, middle = 0, treble = 0, presence = 0, level = 0;
        int overdrivePasses = 0;
        double overdriveAmount = 0, overdriveGain = 0; // d and d + 1 of the last pre-stage step

        void setOverdrive (double amount) noexcept;
        static Mapping fromValues (const Values& values) noexcept;
        /** Advances every control by one sample. */
        static Mapping next (const Controls& controls) noexcept;
    };

    /** One pair of samples on its way through the circuit: the filled input, the pre-stage's
        output before its dither, the random numbers of both dithers, then the inputs of the four
        bands, which the filters replace with their outputs. */
    struct Pair
    {
        Vec4 dry, shaped, random, noise, presence, treble, middle, bass;
    };
    // While no control moves, a run of pairs goes through each step before the next one starts:
    // only the filters depend on the pair before, so the pairs of every other step overlap.
    static constexpr int chunkPairs = 32;

    BandFilter<Vec4> filters[numBands];
    uint32_t noiseState = 17;
    bool useSetA = false;
    double overdriveDitherL = 0.0, overdriveDitherR = 0.0;
    Random15 random;
    Pair pairs[chunkPairs];
    // The mapping while no control moves, and the values it was made from (none yet).
    Mapping heldMapping;
    Mapping::Values heldValues { std::numeric_limits<float>::quiet_NaN() };
    enum Instructions { portable, avx, avx2 } instructions = portable;
};
