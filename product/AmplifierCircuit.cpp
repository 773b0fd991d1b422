#include "AmplifierCircuit.h"

#include <cmath>

namespace
{
using Vec2 = double __attribute__ ((vector_size (16)));
using Bits2 = long long __attribute__ ((vector_size (16)));
using Float2 = float __attribute__ ((vector_size (8)));

constexpr double halfPi = 1.5707963267948966;
constexpr long long signBit = (long long) 0x8000000000000000ull;
constexpr long long exponentBits = 0x7ff0000000000000ll;

Vec2 splat (double v) noexcept { return Vec2 { v, v }; }

Vec2 absolute (Vec2 v) noexcept { return (Vec2) ((Bits2) v & ~signBit); }

/** sin on [0, pi/2]: odd polynomial fitted to the sine over the whole quarter period, within two
    units in the last place of a double. */
Vec2 sineOfQuarter (Vec2 a) noexcept
{
    const Vec2 u = a * a;
    Vec2 p = splat (2.7215749422983443e-15);
    p = p * u + -7.643026557971632e-13;
    p = p * u + 1.605894087848656e-10;
    p = p * u + -2.505210689056952e-08;
    p = p * u + 2.7557319211229606e-06;
    p = p * u + -0.00019841269841208676;
    p = p * u + 0.008333333333333186;
    p = p * u + -0.16666666666666666;
    return a + (a * u) * p;
}

/** sign(v) * sin(min(magnitude, pi/2)); the sine is never negative, so v's sign bit is copied. */
Vec2 signedSine (Vec2 magnitude, Vec2 v) noexcept
{
    magnitude = magnitude < halfPi ? magnitude : splat (halfPi);
    return (Vec2) ((Bits2) sineOfQuarter (magnitude) | ((Bits2) v & signBit));
}

/** S(v) = sign(v) sin(min(|v|, pi/2)). */
Vec2 saturate (Vec2 v) noexcept { return signedSine (absolute (v), v); }

/** sign(v) sin(min(|v| gain, pi/2)): the drive clip, and with a factor of gain the driven saturation. */
Vec2 clip (Vec2 v, Vec2 gain) noexcept { return signedSine (absolute (v) * gain, v); }

/** 2^(e + 62), with e the binary exponent of v rounded to single precision as frexp gives it
    (0.5 <= |m| < 1), and e = 0 for 0. */
Vec2 ditherScale (Vec2 v) noexcept
{
    const Vec2 rounded = __builtin_convertvector (__builtin_convertvector (v, Float2), Vec2);
    const Bits2 exponent = (Bits2) rounded & exponentBits;
    return exponent == 0 ? splat (0x1p62) : (Vec2) (exponent + (63ll << 52));
}

uint32_t xorshift (uint32_t s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
} // namespace

/** The gains of one sample, from the eight raw control values. */
struct AmplifierCircuit::Mapping
{
    Vec2 drive, wet, dry, bass, middle, treble, presence, level;
    int overdrivePasses = 0;
    Vec2 overdriveAmount, overdriveGain; // d and d + 1 of the last pre-stage step

    void setOverdrive (double amount) noexcept
    {
        auto d = 2.0 * amount;
        d = d * d;
        overdrivePasses = 0;
        while (d > 0.6)
        {
            d = d - 0.6;
            ++overdrivePasses;
        }
        overdriveAmount = splat (d);
        overdriveGain = splat (d + 1.0);
    }

    static Mapping fromControls (const Controls& c, bool advance) noexcept
    {
        auto next = [advance] (cmn::LinearSmoother* s)
        { return (advance ? s->getNextValue() : s->getTargetValue()) / 100.0f; };

        const float drive = next (c.drive), blend = next (c.blend), bass = next (c.bass),
                    middle = next (c.middle), treble = next (c.treble), presence = next (c.presence),
                    overdrive = next (c.overdrive);
        const float level = advance ? c.level->getNextValue() : c.level->getTargetValue();

        Mapping m;
        m.drive = splat (2.0 * (double) drive);
        m.wet = splat (blend);
        m.dry = splat (1.0f - blend);
        m.bass = splat (0.25 * (double) bass);
        m.middle = splat (std::pow ((double) middle, 2.0));
        m.treble = splat (4.0 * std::pow ((double) treble, 3.0));
        m.presence = splat (8.0 * std::pow ((double) presence, 5.0));
        m.level = splat ((2.0f * level) / 100.0f);
        m.setOverdrive (overdrive);
        return m;
    }
};

AmplifierCircuit::AmplifierCircuit()
{
    reset();
}

void AmplifierCircuit::reset() noexcept
{
    for (auto& set : filters)
        for (auto& filter : set)
            filter = {};
    useSetA = false;
    noiseState = 17;
    overdriveDither = Vec2 {};
    random.reset();
}

inline AmplifierCircuit::Vec2 AmplifierCircuit::overdrive (Vec2 x, const Mapping& m) noexcept
{
    x = x < -1.0 ? splat (-1.0) : x;
    x = x > 1.0 ? splat (1.0) : x;

    for (int pass = 0; pass < m.overdrivePasses; ++pass)
    {
        const Vec2 t = absolute (x) * 0.6;
        x = (x - x * t * t) * 1.6;
    }
    const Vec2 t = absolute (x) * m.overdriveAmount;
    x = (x - x * t * t) * m.overdriveGain;

    // Each sample gets this sample's noise minus the previous one's.
    const auto left = (double) random.next();
    const auto right = (double) random.next();
    const Vec2 noise = Vec2 { left, right } / 2.5352238292040035e30 * ditherScale (x);
    x = noise - overdriveDither + x;
    overdriveDither = noise;
    return x;
}

inline AmplifierCircuit::Vec2 AmplifierCircuit::processOne (Vec2 in, const Mapping& m) noexcept
{
    const Vec2 x = overdrive (in, m);

    auto& set = filters[useSetA ? 1 : 0];
    Vec2 sum = saturate (set[presence].process (m.presence * x, bandCoefficients[presence]));
    sum = sum + saturate (set[treble].process (clip (x, m.treble) * m.treble, bandCoefficients[treble]));
    sum = sum + set[middle].process (clip (x, m.middle) * m.middle, bandCoefficients[middle]);
    sum = sum + set[bass].process (clip (x, m.bass) * m.bass, bandCoefficients[bass]);

    Vec2 out = clip (sum, m.drive);
    useSetA = ! useSetA;

    noiseState = xorshift (noiseState);
    const auto left = (double) noiseState - 2147483647.0;
    noiseState = xorshift (noiseState);
    const auto right = (double) noiseState - 2147483647.0;
    out = out + ditherScale (out) * (Vec2 { left, right } * 5.5e-36);
    return out;
}

void AmplifierCircuit::applyOverdrive (double amount, double& left, double& right) noexcept
{
    Mapping m;
    m.setOverdrive (amount);
    const Vec2 x = overdrive (Vec2 { left, right }, m);
    left = x[0];
    right = x[1];
}

void AmplifierCircuit::processSamples (const float* inL, const float* inR, float* outL, float* outR,
                                       int numSamples, const Controls& controls) noexcept
{
    auto run = [&] (int i, const Mapping& m)
    {
        // Fill near-zero input so the filters never see denormals; both channels share the value.
        Vec2 dry { inL != nullptr ? (double) inL[i] : 0.0, inR != nullptr ? (double) inR[i] : 0.0 };
        const Vec2 fill = splat ((double) noiseState * 1.18e-37);
        dry = absolute (dry) < 1.18e-37 ? fill : dry;

        const Vec2 wet = processOne (dry, m);
        const Vec2 out = (wet * m.wet + m.dry * dry) * m.level;
        if (outL != nullptr)
            outL[i] = (float) out[0];
        if (outR != nullptr)
            outR[i] = (float) out[1];
    };

    const auto ramping = controls.drive->isSmoothing() || controls.blend->isSmoothing()
                      || controls.bass->isSmoothing() || controls.middle->isSmoothing()
                      || controls.treble->isSmoothing() || controls.presence->isSmoothing()
                      || controls.overdrive->isSmoothing() || controls.level->isSmoothing();

    if (ramping)
    {
        for (int i = 0; i < numSamples; ++i)
            run (i, Mapping::fromControls (controls, true));
    }
    else
    {
        // No control moves: the mapping holds for the whole block.
        const auto m = Mapping::fromControls (controls, false);
        for (int i = 0; i < numSamples; ++i)
            run (i, m);
    }
}
