// Every function taking vectors is inlined into one of the two entry points, so the vector ABI
// of neither instruction set is ever used across a call.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "AmplifierCircuit.h"

#include <cmath>

#define FATHOMRIG_INLINE inline __attribute__ ((always_inline))

namespace
{
using Vec4 = double __attribute__ ((vector_size (32)));
using Bits4 = long long __attribute__ ((vector_size (32)));
using Float4 = float __attribute__ ((vector_size (16)));

constexpr double halfPi = 1.5707963267948966;
constexpr double denormalLimit = 1.18e-37;
constexpr long long signBit = (long long) 0x8000000000000000ull;
constexpr long long exponentBits = 0x7ff0000000000000ll;

FATHOMRIG_INLINE Vec4 splat (double v) noexcept { return Vec4 { v, v, v, v }; }

FATHOMRIG_INLINE Vec4 swapHalves (Vec4 v) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector (v, v, 2, 3, 0, 1);
#else
    return __builtin_shuffle (v, Bits4 { 2, 3, 0, 1 });
#endif
}

/** mask ? a : b, lane by lane, in bit operations that every instruction set has. */
FATHOMRIG_INLINE Vec4 select (Bits4 mask, Vec4 a, Vec4 b) noexcept
{
    return (Vec4) (((Bits4) a & mask) | ((Bits4) b & ~mask));
}

FATHOMRIG_INLINE Vec4 absolute (Vec4 v) noexcept { return (Vec4) ((Bits4) v & ~signBit); }

/** sin on [0, pi/2]: odd polynomial fitted to the sine over the whole quarter period, within two
    units in the last place of a double. The higher terms are paired for a shorter chain of
    dependent operations; the last two run in Horner's order, which keeps the rounding small. */
FATHOMRIG_INLINE Vec4 sineOfQuarter (Vec4 a) noexcept
{
    const Vec4 u = a * a;
    const Vec4 u2 = u * u;
    const Vec4 c23 = 2.7557319211229606e-06 * u + -0.00019841269841208676;
    const Vec4 c45 = 1.605894087848656e-10 * u + -2.505210689056952e-08;
    const Vec4 c67 = 2.7215749422983443e-15 * u + -7.643026557971632e-13;
    const Vec4 high = c23 + u2 * (c45 + u2 * c67);
    const Vec4 p = -0.16666666666666666 + u * (0.008333333333333186 + u * high);
    return a + (a * u) * p;
}

/** sign(v) sin(min(magnitude, pi/2)); the sine is never negative, so v's sign bit is copied. */
FATHOMRIG_INLINE Vec4 signedSine (Vec4 magnitude, Vec4 v) noexcept
{
    magnitude = select (magnitude < halfPi, magnitude, splat (halfPi));
    return (Vec4) ((Bits4) sineOfQuarter (magnitude) | ((Bits4) v & signBit));
}

/** S(v) = sign(v) sin(min(|v|, pi/2)). */
FATHOMRIG_INLINE Vec4 saturate (Vec4 v) noexcept { return signedSine (absolute (v), v); }

/** sign(v) sin(min(|v| gain, pi/2)): the drive clip, and with a factor of gain the driven saturation. */
FATHOMRIG_INLINE Vec4 clip (Vec4 v, Vec4 gain) noexcept { return signedSine (absolute (v) * gain, v); }

/** 2^(e + 62), with e the binary exponent of v rounded to single precision as frexp gives it
    (0.5 <= |m| < 1), and e = 0 for 0. */
FATHOMRIG_INLINE Vec4 ditherScale (Vec4 v) noexcept
{
    // Keeping only the exponent bits leaves 2^(e - 1), or 0 for 0.
    const Vec4 rounded = __builtin_convertvector (__builtin_convertvector (v, Float4), Vec4);
    const Vec4 power = (Vec4) ((Bits4) rounded & exponentBits);
    return select (power == 0.0, splat (0x1p62), power * 0x1p63);
}

FATHOMRIG_INLINE uint32_t xorshift (uint32_t s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

/** The output dither's noise term, signed. */
FATHOMRIG_INLINE double centred (uint32_t s) noexcept { return (double) s - 2147483647.0; }
} // namespace

void AmplifierCircuit::Mapping::setOverdrive (double amount) noexcept
{
    auto d = 2.0 * amount;
    d = d * d;
    overdrivePasses = 0;
    while (d > 0.6)
    {
        d = d - 0.6;
        ++overdrivePasses;
    }
    overdriveAmount = d;
    overdriveGain = d + 1.0;
}

AmplifierCircuit::Mapping AmplifierCircuit::Mapping::fromValues (const Values& v) noexcept
{
    const float drive = v[0] / 100.0f, blend = v[1] / 100.0f, bass = v[2] / 100.0f, middle = v[3] / 100.0f,
                treble = v[4] / 100.0f, presence = v[5] / 100.0f, overdrive = v[6] / 100.0f;

    Mapping m;
    m.drive = 2.0 * (double) drive;
    m.wet = blend;
    m.dry = 1.0f - blend;
    m.bass = 0.25 * (double) bass;
    m.middle = std::pow ((double) middle, 2.0);
    m.treble = 4.0 * std::pow ((double) treble, 3.0);
    m.presence = 8.0 * std::pow ((double) presence, 5.0);
    m.level = (2.0f * v[7]) / 100.0f;
    m.setOverdrive (overdrive);
    return m;
}

AmplifierCircuit::Mapping AmplifierCircuit::Mapping::next (const Controls& c) noexcept
{
    return fromValues ({ c.drive->getNextValue(), c.blend->getNextValue(), c.bass->getNextValue(),
                         c.middle->getNextValue(), c.treble->getNextValue(), c.presence->getNextValue(),
                         c.overdrive->getNextValue(), c.level->getNextValue() });
}

/** The circuit on the four lanes, and the bookkeeping that feeds it one sample or a pair. */
struct AmplifierCircuit::Kernel
{
    /** The gains after the bands. */
    struct Gains
    {
        Vec4 drive, wet, dry, level;
    };

    /** The gains of the set-B sample in the low lanes and of the set-A sample in the high lanes. */
    struct Lanes
    {
        Vec4 presence, treble, middle, bass, passes, overdriveAmount, overdriveGain;
        int maxPasses;
        Gains gains;

        Lanes (const Mapping& b, const Mapping& a) noexcept
            : presence { b.presence, b.presence, a.presence, a.presence },
              treble { b.treble, b.treble, a.treble, a.treble },
              middle { b.middle, b.middle, a.middle, a.middle },
              bass { b.bass, b.bass, a.bass, a.bass },
              passes { (double) b.overdrivePasses, (double) b.overdrivePasses, (double) a.overdrivePasses,
                       (double) a.overdrivePasses },
              overdriveAmount { b.overdriveAmount, b.overdriveAmount, a.overdriveAmount, a.overdriveAmount },
              overdriveGain { b.overdriveGain, b.overdriveGain, a.overdriveGain, a.overdriveGain },
              maxPasses (std::max (b.overdrivePasses, a.overdrivePasses)),
              gains { { b.drive, b.drive, a.drive, a.drive },
                      { b.wet, b.wet, a.wet, a.wet },
                      { b.dry, b.dry, a.dry, a.dry },
                      { b.level, b.level, a.level, a.level } }
        {
        }
    };

    /** Near-zero input becomes fill, so that the filters never see denormals. Input that is not a
        finite number counts as silence: the filters would keep it for good. */
    static FATHOMRIG_INLINE Vec4 fillDenormals (Vec4 in, Vec4 fill) noexcept
    {
        const Vec4 finite = select (absolute (in) <= std::numeric_limits<double>::max(), in, splat (0.0));
        return select (absolute (finite) < denormalLimit, fill, finite);
    }

    /** The pre-stage of count pairs up to its dither: clamp, the passes at d = 0.6 and the final
        step. The pairs go through each step together, which keeps their chains of dependent
        operations side by side. */
    template <int count>
    static FATHOMRIG_INLINE void shape (Pair* p, const Lanes& m) noexcept
    {
        Vec4 x[count];
        for (int k = 0; k < count; ++k)
        {
            x[k] = select (p[k].dry < -1.0, splat (-1.0), p[k].dry);
            x[k] = select (x[k] > 1.0, splat (1.0), x[k]);
        }
        for (int pass = 0; pass < m.maxPasses; ++pass)
        {
            for (int k = 0; k < count; ++k)
            {
                const Vec4 t = absolute (x[k]) * 0.6;
                const Vec4 shaped = (x[k] - x[k] * t * t) * 1.6;
                x[k] = select (pass < m.passes, shaped, x[k]);
            }
        }
        for (int k = 0; k < count; ++k)
        {
            const Vec4 t = absolute (x[k]) * m.overdriveAmount;
            p[k].shaped = (x[k] - x[k] * t * t) * m.overdriveGain;
        }
    }

    /** The pre-stage's dither noise; each sample gets its own noise minus the previous sample's. */
    static FATHOMRIG_INLINE Vec4 ditherNoise (const Pair& p) noexcept
    {
        return p.random / 2.5352238292040035e30 * ditherScale (p.shaped);
    }

    static FATHOMRIG_INLINE void bandInputs (Pair& p, Vec4 x, const Lanes& m) noexcept
    {
        p.presence = m.presence * x;
        p.treble = clip (x, m.treble) * m.treble;
        p.middle = clip (x, m.middle) * m.middle;
        p.bass = clip (x, m.bass) * m.bass;
    }

    /** The four band filters: the only step that carries over from one pair to the next. */
    static FATHOMRIG_INLINE void filter (AmplifierCircuit& c, Pair& p) noexcept
    {
        p.presence = c.filters[presence].process (p.presence, bandCoefficients[presence]);
        p.treble = c.filters[treble].process (p.treble, bandCoefficients[treble]);
        p.middle = c.filters[middle].process (p.middle, bandCoefficients[middle]);
        p.bass = c.filters[bass].process (p.bass, bandCoefficients[bass]);
    }

    /** From the filtered bands: their sum, the drive clip, the output dither, blend and level. */
    static FATHOMRIG_INLINE Vec4 back (const Pair& p, const Gains& g) noexcept
    {
        Vec4 sum = saturate (p.presence);
        sum = sum + saturate (p.treble);
        sum = sum + p.middle;
        sum = sum + p.bass;

        Vec4 wet = clip (sum, g.drive);
        wet = wet + ditherScale (wet) * (p.noise * 5.5e-36);
        return (wet * g.wet + g.dry * p.dry) * g.level;
    }

    // A pair is samples i and i + 1, one with each filter set. Its vectors hold them in lane order:
    // swapped from time order (first sample's left and right, then the second's) when the first
    // sample uses set A.
    static FATHOMRIG_INLINE Vec4 toLanes (const AmplifierCircuit& c, Vec4 v) noexcept
    {
        return c.useSetA ? swapHalves (v) : v;
    }

    /** Input, denormal fill and random numbers of samples i and i + 1. */
    static FATHOMRIG_INLINE void loadPair (AmplifierCircuit& c, Pair& p, const float* inL, const float* inR, int i) noexcept
    {
        const auto s0 = c.noiseState, s1 = xorshift (s0), s2 = xorshift (s1), s3 = xorshift (s2), s4 = xorshift (s3);
        c.noiseState = s4;
        const auto r0 = c.random.next(), r1 = c.random.next(), r2 = c.random.next(), r3 = c.random.next();
        p.random = toLanes (c, Vec4 { (double) r0, (double) r1, (double) r2, (double) r3 });
        p.noise = toLanes (c, Vec4 { centred (s1), centred (s2), centred (s3), centred (s4) });

        const Vec4 in { inL != nullptr ? (double) inL[i] : 0.0, inR != nullptr ? (double) inR[i] : 0.0,
                        inL != nullptr ? (double) inL[i + 1] : 0.0, inR != nullptr ? (double) inR[i + 1] : 0.0 };
        p.dry = fillDenormals (toLanes (c, in), toLanes (c, Vec4 { s0 * denormalLimit, s0 * denormalLimit,
                                                                   s2 * denormalLimit, s2 * denormalLimit }));
    }

    static FATHOMRIG_INLINE void ditherPair (AmplifierCircuit& c, Pair& p, const Lanes& m) noexcept
    {
        const Vec4 noise = ditherNoise (p);
        const Vec4 t = toLanes (c, noise);
        const Vec4 previous = toLanes (c, Vec4 { c.overdriveDitherL, c.overdriveDitherR, t[0], t[1] });
        c.overdriveDitherL = t[2];
        c.overdriveDitherR = t[3];
        bandInputs (p, noise - previous + p.shaped, m);
    }

    static FATHOMRIG_INLINE void storePair (const AmplifierCircuit& c, Vec4 out, float* outL, float* outR, int i) noexcept
    {
        out = toLanes (c, out);
        if (outL != nullptr)
        {
            outL[i] = (float) out[0];
            outL[i + 1] = (float) out[2];
        }
        if (outR != nullptr)
        {
            outR[i] = (float) out[1];
            outR[i + 1] = (float) out[3];
        }
    }

    /** One sample in the lanes of its filter set; the other set's histories are kept as they were. */
    static FATHOMRIG_INLINE void processSingle (AmplifierCircuit& c, const float* inL, const float* inR, float* outL,
                                                float* outR, int i, const Mapping& mapping) noexcept
    {
        const auto high = c.useSetA ? 2 : 0;
        const auto s0 = c.noiseState, s1 = xorshift (s0), s2 = xorshift (s1);
        c.noiseState = s2;
        const auto r0 = (double) c.random.next(), r1 = (double) c.random.next();

        const Lanes m (mapping, mapping);
        const double left = inL != nullptr ? inL[i] : 0.0, right = inR != nullptr ? inR[i] : 0.0;
        Pair p;
        p.random = Vec4 { r0, r1, r0, r1 };
        p.noise = Vec4 { centred (s1), centred (s2), centred (s1), centred (s2) };
        p.dry = fillDenormals (Vec4 { left, right, left, right }, splat (s0 * denormalLimit));
        shape<1> (&p, m);
        const Vec4 noise = ditherNoise (p);
        const Vec4 previous { c.overdriveDitherL, c.overdriveDitherR, c.overdriveDitherL, c.overdriveDitherR };
        c.overdriveDitherL = noise[high];
        c.overdriveDitherR = noise[high + 1];
        bandInputs (p, noise - previous + p.shaped, m);

        BandFilter<Vec4> kept[numBands];
        std::copy (std::begin (c.filters), std::end (c.filters), kept);
        filter (c, p);
        const Bits4 active = high == 0 ? Bits4 { -1, -1, 0, 0 } : Bits4 { 0, 0, -1, -1 };
        for (int b = 0; b < numBands; ++b)
        {
            for (int k = 0; k < 6; ++k)
                c.filters[b].x[k] = select (active, c.filters[b].x[k], kept[b].x[k]);
            for (int k = 0; k < 4; ++k)
                c.filters[b].y[k] = select (active, c.filters[b].y[k], kept[b].y[k]);
        }
        const Vec4 out = back (p, m.gains);
        c.useSetA = ! c.useSetA;

        if (outL != nullptr)
            outL[i] = (float) out[high];
        if (outR != nullptr)
            outR[i] = (float) out[high + 1];
    }

    static FATHOMRIG_INLINE void process (AmplifierCircuit& c, const float* inL, const float* inR, float* outL,
                                          float* outR, int numSamples, const Controls& controls) noexcept
    {
        const auto ramping = controls.drive->isSmoothing() || controls.blend->isSmoothing()
                          || controls.bass->isSmoothing() || controls.middle->isSmoothing()
                          || controls.treble->isSmoothing() || controls.presence->isSmoothing()
                          || controls.overdrive->isSmoothing() || controls.level->isSmoothing();
        const auto pairEnd = numSamples - numSamples % 2;

        if (ramping)
        {
            // The mapping of every sample: the pair's steps run one after the other.
            for (int i = 0; i < pairEnd; i += 2)
            {
                const auto first = Mapping::next (controls);
                const auto second = Mapping::next (controls);
                const Lanes m (c.useSetA ? second : first, c.useSetA ? first : second);
                auto& p = c.pairs[0];
                loadPair (c, p, inL, inR, i);
                shape<1> (&p, m);
                ditherPair (c, p, m);
                filter (c, p);
                storePair (c, back (p, m.gains), outL, outR, i);
            }
        }
        else
        {
            // No control moves: the mapping holds for the whole block, and for the next ones
            // until a control changes.
            const Mapping::Values targets { controls.drive->getTargetValue(), controls.blend->getTargetValue(),
                                            controls.bass->getTargetValue(), controls.middle->getTargetValue(),
                                            controls.treble->getTargetValue(), controls.presence->getTargetValue(),
                                            controls.overdrive->getTargetValue(), controls.level->getTargetValue() };
            if (targets != c.heldValues)
            {
                c.heldMapping = Mapping::fromValues (targets);
                c.heldValues = targets;
            }
            const Lanes m (c.heldMapping, c.heldMapping);
            for (int start = 0; start < pairEnd; start += 2 * chunkPairs)
            {
                const auto count = std::min (chunkPairs, (pairEnd - start) / 2);
                for (int k = 0; k < count; ++k)
                    loadPair (c, c.pairs[k], inL, inR, start + 2 * k);
                int k = 0;
                for (; k + 4 <= count; k += 4)
                    shape<4> (c.pairs + k, m);
                for (; k < count; ++k)
                    shape<1> (c.pairs + k, m);
                for (k = 0; k < count; ++k)
                    ditherPair (c, c.pairs[k], m);
                for (k = 0; k < count; ++k)
                    filter (c, c.pairs[k]);
                for (k = 0; k < count; ++k)
                    storePair (c, back (c.pairs[k], m.gains), outL, outR, start + 2 * k);
            }
        }

        if (pairEnd < numSamples)
            processSingle (c, inL, inR, outL, outR, pairEnd, ramping ? Mapping::next (controls) : c.heldMapping);
    }

#if defined(__x86_64__) || defined(__i386__)
    // The same code for processors with 256-bit vectors; the portable one splits every operation.
    __attribute__ ((target ("avx2"))) static void processAvx2 (AmplifierCircuit& c, const float* inL, const float* inR,
                                                              float* outL, float* outR, int numSamples,
                                                              const Controls& controls) noexcept
    {
        process (c, inL, inR, outL, outR, numSamples, controls);
    }

    __attribute__ ((target ("avx"))) static void processAvx (AmplifierCircuit& c, const float* inL, const float* inR,
                                                            float* outL, float* outR, int numSamples,
                                                            const Controls& controls) noexcept
    {
        process (c, inL, inR, outL, outR, numSamples, controls);
    }
#endif

    static void processPortable (AmplifierCircuit& c, const float* inL, const float* inR, float* outL, float* outR,
                                 int numSamples, const Controls& controls) noexcept
    {
        process (c, inL, inR, outL, outR, numSamples, controls);
    }
};

AmplifierCircuit::AmplifierCircuit()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    instructions = __builtin_cpu_supports ("avx2") ? avx2 : (__builtin_cpu_supports ("avx") ? avx : portable);
#endif
    reset();
}

void AmplifierCircuit::reset() noexcept
{
    for (auto& filter : filters)
        filter = {};
    useSetA = false;
    noiseState = 17;
    overdriveDitherL = overdriveDitherR = 0.0;
    random.reset();
}

void AmplifierCircuit::applyOverdrive (double amount, double& left, double& right) noexcept
{
    Mapping mapping;
    mapping.setOverdrive (amount);
    const auto r0 = (double) random.next(), r1 = (double) random.next();
    Pair p;
    p.random = Vec4 { r0, r1, r0, r1 };
    p.dry = Vec4 { left, right, left, right };
    Kernel::shape<1> (&p, Kernel::Lanes (mapping, mapping));
    const Vec4 noise = Kernel::ditherNoise (p);
    left = noise[0] - overdriveDitherL + p.shaped[0];
    right = noise[1] - overdriveDitherR + p.shaped[1];
    overdriveDitherL = noise[0];
    overdriveDitherR = noise[1];
}

void AmplifierCircuit::processSamples (const float* inL, const float* inR, float* outL, float* outR,
                                       int numSamples, const Controls& controls) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (instructions == avx2)
        return Kernel::processAvx2 (*this, inL, inR, outL, outR, numSamples, controls);
    if (instructions == avx)
        return Kernel::processAvx (*this, inL, inR, outL, outR, numSamples, controls);
#endif
    Kernel::processPortable (*this, inL, inR, outL, outR, numSamples, controls);
}
