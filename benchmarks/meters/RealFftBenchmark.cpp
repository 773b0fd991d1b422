// Forward real transform: our FFT against JUCE's built-in one, with the error of ours against a
// plain double-precision DFT reported as a counter.
#include "cmn/meters/FftImpl.h"

#include <juce_dsp/juce_dsp.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <complex>
#include <random>

namespace
{
// The fixed seed 42 gives every run, and both transforms, the same noise in [-1, 1).
std::vector<float> testSignal (size_t n)
{
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

double relativeErrorAgainstPlainDft (const std::vector<float>& x, const std::vector<float>& re,
                                     const std::vector<float>& im)
{
    const auto n = x.size();
    // Each root is e^(-2πi·i/n); indexing it by (j·k) mod n avoids trigonometry in the inner loop
    // (n = 4, j = 3, k = 2 gives root 2).
    std::vector<std::complex<double>> roots (n);
    for (size_t i = 0; i < n; ++i)
        roots[i] = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * (double) i / (double) n);

    double maxRef = 0, maxErr = 0;
    // Only bins 0 to n/2 are checked, since a real signal's spectrum mirrors the rest.
    for (size_t k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (size_t j = 0; j < n; ++j)
            sum += (double) x[j] * roots[(j * k) % n];
        maxRef = std::max (maxRef, std::abs (sum));
        maxErr = std::max (maxErr, std::abs (sum - std::complex<double> (re[k], im[k])));
    }
    // The worst bin error is divided by the largest bin magnitude, not by each bin's own
    // magnitude.
    return maxErr / maxRef;
}

void ourRealFft (benchmark::State& state)
{
    const auto n = (size_t) state.range (0);
    const auto x = testSignal (n);
    std::vector<float> re (n), im (n);
    cmn::FftImpl fft;
    fft.init (n);

    for (auto _ : state)
    {
        fft.forward (x.data(), re.data(), im.data());
        benchmark::DoNotOptimize (re.data());
        benchmark::ClobberMemory();
    }
    // The O(n²) check runs once after timing, so it is not measured.
    state.counters["relError"] = relativeErrorAgainstPlainDft (x, re, im);
}

void juceRealFft (benchmark::State& state)
{
    const auto n = (size_t) state.range (0);
    const auto x = testSignal (n);
    std::vector<float> data (2 * n);
    // Order is log2 n: 4096 gives 12, 16384 gives 14.
    juce::dsp::FFT fft (juce::roundToInt (std::log2 ((double) n)));

    for (auto _ : state)
    {
        // The transform works in place, so the input is copied back each time, and the copy is
        // timed.
        std::copy (x.begin(), x.end(), data.begin());
        fft.performRealOnlyForwardTransform (data.data(), true);
        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (ourRealFft)->Arg (4096)->Arg (16384);
BENCHMARK (juceRealFft)->Arg (4096)->Arg (16384);

BENCHMARK_MAIN();
