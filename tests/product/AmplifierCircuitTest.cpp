/*
 * Tests AmplifierCircuit at 44.1 kHz through its processSamples entry point, with TestControls
 * supplying the control values. The tests measure the band filters' responses from impulse
 * responses, and check alternate-sample behaviour, dither-only output on silence, a bound under
 * extreme settings, and pre-stage dither limits. Further tests compare the circuit sample by
 * sample with PlainAmplifierCircuit over ramping controls, and check that reset, a missing right
 * channel and non-finite input behave predictably. testSignal is seeded, so repeated runs and
 * paired circuits see identical input.
 */
#include "TestControls.h"
#include "benchmarks/product/PlainAmplifierCircuit.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <complex>
#include <vector>

namespace
{
// The rate that the expected band peaks and the test signal's frequencies assume.
constexpr double sampleRate = 44100.0;

struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n, float value = 0.0f) : left (n, value), right (n, value) {}
};

Stereo run (AmplifierCircuit& circuit, TestControls& controls, const Stereo& in)
{
    // Output buffers start at zero and are as long as the input, and the whole input runs as one
    // block.
    Stereo out (in.left.size());
    circuit.processSamples (in.left.data(), in.right.data(), out.left.data(), out.right.data(),
                            (int) in.left.size(), controls.get());
    return out;
}

float floatStep (float v)
{
    // The gap from |v| to the next larger float, for example 2^-23 (about 1.19e-7) for 1.0f.
    return std::nextafter (std::abs (v), std::numeric_limits<float>::infinity()) - std::abs (v);
}

double peakOf (const std::vector<float>& v)
{
    // Peak absolute value. An empty vector gives 0.
    double peak = 0.0;
    for (auto x : v)
        peak = std::max (peak, (double) std::abs (x));
    return peak;
}

/** A bass-like test signal: two sines, a burst of noise, a stretch of silence and an over-range peak. */
Stereo testSignal (size_t n)
{
    Stereo s (n);
    // A fixed seed makes the noise bursts the same on every call.
    juce::Random random (7);
    for (size_t i = 0; i < n; ++i)
    {
        const auto t = (double) i / sampleRate;
        auto v = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 62.0 * t)
               + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1900.0 * t);
        // Samples 3001..3999 of each 4000 become noise in -1..1.
        if (i % 4000 > 3000)
            v = random.nextFloat() * 2.0f - 1.0f;
        // Samples 9001..9999 of each 10000 are silent. This check comes after the noise, so
        // silence wins where the two overlap.
        if (i % 10000 > 9000)
            v = 0.0;
        // Every 7919th sample, including sample 0, becomes 3.0, beyond full scale.
        if (i % 7919 == 0)
            v = 3.0;
        s.left[i] = (float) v;
        // The right channel is the left inverted and scaled by 0.7, so the channels differ.
        s.right[i] = (float) (-0.7 * v);
    }
    return s;
}
} // namespace

TEST (AmplifierCircuit, EachBandPeaksWhereItsCoefficientsPutItAndDecays)
{
    struct Case
    {
        AmplifierCircuit::Band band;
        double peakHz, peakDb;
    };
    // Peaks of the transfer functions of the coefficient table, at 44.1 kHz.
    const Case cases[] = {
        { AmplifierCircuit::presence, 7902.6, 26.63 },
        { AmplifierCircuit::treble, 3520.0, 19.67 },
        { AmplifierCircuit::middle, 653.5, 31.46 },
        { AmplifierCircuit::bass, 168.7, 39.55 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.band);
        AmplifierCircuit::BandFilter<double> filter;
        // 16384 samples of the impulse response, far longer than the decay the tail check demands.
        std::vector<double> impulse (16384);
        for (size_t i = 0; i < impulse.size(); ++i)
            impulse[i] = filter.process (i == 0 ? 1.0 : 0.0, AmplifierCircuit::bandCoefficients[c.band]);

        double peak = 0.0, tail = 0.0;
        for (size_t i = 0; i < impulse.size(); ++i)
            (i < 8192 ? peak : tail) = std::max (i < 8192 ? peak : tail, std::abs (impulse[i]));
        EXPECT_LT (tail, 1.0e-12 * peak);

        // Evaluates the transform of the impulse response at hz, the sum of h[n]·e^(-jωn), by
        // stepping z through powers of w.
        auto gainAt = [&] (double hz)
        {
            std::complex<double> sum;
            const auto w = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / sampleRate);
            std::complex<double> z = 1.0;
            for (auto h : impulse)
            {
                sum += h * z;
                z *= w;
            }
            return std::abs (sum);
        };

        double bestHz = 0.0, bestGain = 0.0;
        // Steps of 0.2% from 20 Hz to 20 kHz, about 3460 frequencies, finer than the 1% tolerance
        // below.
        for (double hz = 20.0; hz < 20000.0; hz *= 1.002)
            if (const auto g = gainAt (hz); g > bestGain)
                std::tie (bestHz, bestGain) = std::make_tuple (hz, g);

        EXPECT_NEAR (bestHz, c.peakHz, 0.01 * c.peakHz);
        EXPECT_NEAR (20.0 * std::log10 (bestGain), c.peakDb, 0.1);
    }
}

TEST (AmplifierCircuit, TheTwoFilterSetsRespondOnAlternateSamplesOnly)
{
    const juce::ScopedNoDenormals noDenormals;
    AmplifierCircuit circuit;
    TestControls controls;
    Stereo in (64);
    // A small impulse at sample 0 of both channels, so every later sample is response and dither
    // only.
    in.left[0] = in.right[0] = 0.01f;
    const auto out = run (circuit, controls, in);

    // The odd samples carry only the filled silence and the pre-stage dither's carry-over.
    for (auto* channel : { &out.left, &out.right })
    {
        double evenPeak = 0.0, oddPeak = 0.0;
        for (size_t i = 0; i < channel->size(); ++i)
            (i % 2 == 0 ? evenPeak : oddPeak) = std::max (i % 2 == 0 ? evenPeak : oddPeak, (double) std::abs ((*channel)[i]));
        // The even samples carry the response, above 1e-3, while the odd ones stay a millionth of
        // that.
        EXPECT_GT (evenPeak, 1.0e-3);
        EXPECT_LT (oddPeak, 1.0e-6 * evenPeak);
    }
}

TEST (AmplifierCircuit, SilenceAndZeroDriveLeaveOnlyTheDither)
{
    const juce::ScopedNoDenormals noDenormals;
    struct Case
    {
        const char* name;
        Settings settings;
        float inputLevel;
        double maxPeak, minRms;
    };
    // The output dither is at most 2^93 * 2^31 * 5.5e-36 = 5.45e-8 on a zero signal.
    const Case cases[] = {
        { "silence at defaults", defaults, 0.0f, 1.0e-20, 0.0 },
        { "silence, all at 100", { 100, 100, 100, 100, 100, 100, 100, 100 }, 0.0f, 1.0e-20, 0.0 },
        { "loud input at drive 0", { 0, 100, 50, 50, 50, 50, 50, 50 }, 0.8f, 5.5e-8, 1.0e-8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AmplifierCircuit circuit;
        TestControls controls (c.settings);
        auto in = testSignal ((size_t) sampleRate);
        for (auto* channel : { &in.left, &in.right })
            for (auto& v : *channel)
                v *= c.inputLevel;
        const auto out = run (circuit, controls, in);

        double sumOfSquares = 0.0;
        for (auto* channel : { &out.left, &out.right })
            for (auto v : *channel)
            {
                ASSERT_TRUE (std::isfinite (v));
                // No output sample may be exactly zero: the dither keeps every sample nonzero,
                // even on silence.
                ASSERT_NE (v, 0.0f);
                sumOfSquares += (double) v * v;
            }
        EXPECT_LE (std::max (peakOf (out.left), peakOf (out.right)), c.maxPeak);
        EXPECT_GE (std::sqrt (sumOfSquares / (2.0 * (double) out.left.size())), c.minRms);
    }
}

TEST (AmplifierCircuit, ExtremesStayFiniteAndBounded)
{
    const juce::ScopedNoDenormals noDenormals;
    struct Case
    {
        const char* name;
        Settings settings;
        float inputPeak;
    };
    const Case cases[] = {
        { "all at 0", { 0, 0, 0, 0, 0, 0, 0, 0 }, 1.0f },
        { "all at 100", { 100, 100, 100, 100, 100, 100, 100, 100 }, 1.0f },
        { "overdrive 100, full scale", { 50, 100, 50, 50, 50, 0, 100, 50 }, 1.0f },
        { "overdrive 100, over range", { 100, 100, 100, 100, 100, 100, 100, 100 }, 10.0f },
        { "half blend, over range", { 100, 50, 100, 100, 100, 100, 100, 100 }, 10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AmplifierCircuit circuit;
        TestControls controls (c.settings);
        Stereo in (20000);
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            // Left is a sine with a period of 2π/0.02, about 314 samples. Right is a square wave
            // that flips sign every 50 samples.
            in.left[i] = c.inputPeak * (float) std::sin (0.02 * (double) i);
            in.right[i] = (i / 50) % 2 == 0 ? c.inputPeak : -c.inputPeak;
        }
        const auto out = run (circuit, controls, in);

        // |out| <= level gain * (wet share + dry share * |in|), with the level gain at most 2.
        const auto bound = 2.0 * std::max (1.0f, c.inputPeak) * (1.0 + 1.0e-6);
        // With an input peak of 10 the bound is 2 · 10 · (1 + 1e-6) = 20.00002. With a peak of 1
        // it is about 2.
        for (auto* channel : { &out.left, &out.right })
            for (auto v : *channel)
            {
                ASSERT_TRUE (std::isfinite (v));
                ASSERT_LE (std::abs (v), bound);
            }
    }
}

TEST (AmplifierCircuit, PreStageDitherStaysWithinTwoFloatStepsOfTheUnditheredValue)
{
    // With no overdrive the pre-stage only clamps, so the clamped input is the undithered value.
    AmplifierCircuit circuit;
    int changed = 0;
    // 1.0 and 3.0 both clamp to 1.0, so the same tolerance applies above range.
    for (const double input : { 0.001, 0.3, -0.7, 0.999, 1.0, 3.0 })
    {
        const auto clamped = std::min (input, 1.0);
        // For 0.3 the tolerance is 2 · 2^-25 ≈ 6e-8, two float steps at the clamped value.
        const auto tolerance = 2.0 * floatStep ((float) clamped);
        for (int i = 0; i < 2000; ++i)
        {
            double left = input, right = -input;
            circuit.applyOverdrive (0.0, left, right);
            ASSERT_LE (std::abs (left - clamped), tolerance) << input;
            ASSERT_LE (std::abs (right + clamped), tolerance) << input;
            // Counts the calls whose dither moved the value.
            changed += left != clamped ? 1 : 0;
        }
    }
    // Of 12000 calls (6 inputs × 2000), more than 10000 must differ from the clamped value, so the
    // dither is really applied.
    EXPECT_GT (changed, 10000);
}

TEST (AmplifierCircuit, EqualsThePlainCircuitWithinOneFloatStep)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto in = testSignal (60000);
    const Settings changes[] = {
        { 100, 100, 100, 100, 100, 100, 100, 100 },
        { 0, 30, 0, 0, 0, 0, 0, 100 },
        { 73, 64, 12, 88, 41, 97, 35, 61 },
    };

    AmplifierCircuit circuit;
    PlainAmplifierCircuit plain;
    // Both circuits get their own controls with the same settings, so their ramps stay in step.
    TestControls circuitControls (defaults, 2205), plainControls (defaults, 2205);
    Stereo fast (in.left.size()), reference (in.left.size());

    // Blocks of changing length; the controls jump to a new target now and then and ramp.
    size_t start = 0;
    for (int block = 0; start < in.left.size(); ++block)
    {
        // From block 5 on, every 20th block sets new targets on both controls, cycling through the
        // three settings.
        if (block % 20 == 5)
            for (auto* c : { &circuitControls, &plainControls })
                c->setTargets (changes[(block / 20) % 3]);

        // Block lengths cycle 1, 98, 195 … 583, so ramps and paired processing cross block edges
        // at many offsets.
        const auto n = std::min<size_t> (in.left.size() - start, (size_t) (block % 7) * 97 + 1);
        circuit.processSamples (in.left.data() + start, in.right.data() + start, fast.left.data() + start,
                                fast.right.data() + start, (int) n, circuitControls.get());
        plain.processSamples (in.left.data() + start, in.right.data() + start, reference.left.data() + start,
                              reference.right.data() + start, (int) n, plainControls.get());
        start += n;
    }

    // The bass band's direct form lifts a last-bit difference of a sine to about 1e-10 at low
    // frequencies, so near zero crossings a sample may differ by more than its own float step;
    // the limit is one float step at the signal's peak, and nearly every sample is identical.
    for (auto [a, b] : { std::make_pair (&fast.left, &reference.left), std::make_pair (&fast.right, &reference.right) })
    {
        // The limit is one float step at the channel's peak, as the comment above explains.
        const auto step = floatStep ((float) peakOf (*b));
        size_t identical = 0;
        for (size_t i = 0; i < a->size(); ++i)
        {
            ASSERT_LE (std::abs ((*a)[i] - (*b)[i]), step) << i;
            identical += (*a)[i] == (*b)[i] ? 1 : 0;
        }
        // At least 99% of samples must be bit-identical, and the peak check shows the signal was
        // not silenced.
        EXPECT_GT (identical, a->size() * 99 / 100);
        EXPECT_GT (peakOf (*b), 0.1);
    }
}

TEST (AmplifierCircuit, ResetRestartsEveryState)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto in = testSignal (5000);
    AmplifierCircuit circuit;
    TestControls controls;
    const auto first = run (circuit, controls, in);
    circuit.reset();
    // Identical output after reset means reset restores every state, the dither included, to its
    // initial value.
    const auto second = run (circuit, controls, in);
    EXPECT_EQ (first.left, second.left);
    EXPECT_EQ (first.right, second.right);
}

TEST (AmplifierCircuit, MissingRightChannelLeavesTheLeftAsInStereo)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto in = testSignal (5000);
    AmplifierCircuit stereoCircuit, monoCircuit;
    TestControls stereoControls, monoControls;
    const auto stereo = run (stereoCircuit, stereoControls, in);

    std::vector<float> mono (in.left);
    // No right pointers, and the left channel is processed in place. The output must still equal
    // the left channel of a stereo run.
    monoCircuit.processSamples (mono.data(), nullptr, mono.data(), nullptr, (int) mono.size(), monoControls.get());
    EXPECT_EQ (mono, stereo.left);
}

TEST (AmplifierCircuit, InputThatIsNotANumberCountsAsSilence)
{
    // A bad sample in a pair of samples, and one alone at the end of an odd block; whatever the
    // filters keep of it would show in every later sample.
    const juce::ScopedNoDenormals noDenormals;
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    for (const auto value : bad)
        for (const size_t at : { (size_t) 100, (size_t) 1000 })
        {
            SCOPED_TRACE (juce::String (value) + " at " + juce::String ((int) at));
            AmplifierCircuit damaged, clean;
            // Two circuits with identical settings. One sees the bad value, the other a 0.0 at the
            // same sample.
            TestControls damagedControls ({ 80, 70, 100, 90, 80, 60, 100, 70 }), cleanControls ({ 80, 70, 100, 90, 80, 60, 100, 70 });
            auto in = testSignal (20000);
            auto withBad = in;
            withBad.left[at] = value;
            // The clean input holds 0.0 where the damaged one holds the bad value, so identical
            // outputs mean the bad sample was read as exact silence.
            in.left[at] = 0.0f;

            Stereo outputs[2] { Stereo (in.left.size()), Stereo (in.left.size()) };
            for (int k = 0; k < 2; ++k)
            {
                auto& circuit = k == 0 ? damaged : clean;
                auto& source = k == 0 ? withBad : in;
                auto& controls = k == 0 ? damagedControls : cleanControls;
                // The first block ends on the bad sample at 1000, which it then runs on its own.
                for (size_t start = 0, n = 1001; start < source.left.size(); start += n, n = 512)
                {
                    n = std::min (n, source.left.size() - start);
                    circuit.processSamples (source.left.data() + start, source.right.data() + start,
                                            outputs[k].left.data() + start, outputs[k].right.data() + start, (int) n,
                                            controls.get());
                }
            }
            // Any trace of the bad value kept in filter state would differ in every later sample,
            // so whole-vector equality is required.
            EXPECT_EQ (outputs[0].left, outputs[1].left);
            EXPECT_EQ (outputs[0].right, outputs[1].right);
        }
}
