/*
 * Checks the real-input FFT against a direct DFT and against signals with known spectra, then its
 * inverse, its table sizes and the magnitude wrapper. For n real samples, forward writes n/2+1
 * real parts and n/2+1 imaginary parts. The inverse either restores the samples or, unscaled,
 * returns them multiplied by n/2. setSize builds tables for a size and keeps them when the same
 * size is set again.
 */
#include "cmn/meters/FftImpl.h"
#include "cmn/meters/OouraFFT.h"

#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <functional>
#include <random>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Reference DFT in double with the e^(-i2πjk/n) sign convention, so a sine gets a negative
// imaginary part; only bins 0 to n/2 are computed, since the other bins of a real signal mirror
// them. (j·k) mod n takes every angle from one table of n entries instead of computing it from a
// large product.
std::vector<std::complex<double>> plainDft (const std::vector<float>& x)
{
    const auto n = x.size();
    std::vector<double> cosTable (n), sinTable (n);
    for (size_t i = 0; i < n; ++i)
    {
        cosTable[i] = std::cos (2.0 * pi * (double) i / (double) n);
        sinTable[i] = std::sin (2.0 * pi * (double) i / (double) n);
    }
    std::vector<std::complex<double>> result (n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0, im = 0;
        for (size_t j = 0; j < n; ++j)
        {
            const auto idx = (j * k) % n;
            re += x[j] * cosTable[idx];
            im -= x[j] * sinTable[idx];
        }
        result[k] = { re, im };
    }
    return result;
}

struct Spectrum
{
    std::vector<float> re, im;
};

// Uses a new OouraFFT for each call, so each transform sets its size from scratch.
Spectrum transform (const std::vector<float>& x)
{
    cmn::OouraFFT fft;
    fft.setSize (x.size());
    Spectrum s { std::vector<float> (x.size() / 2 + 1), std::vector<float> (x.size() / 2 + 1) };
    fft.forward (x.data(), s.re.data(), s.im.data());
    return s;
}

std::vector<float> randomSignal (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}
} // namespace

TEST (RealFft, MatchesPlainDftForEverySize)
{
    for (size_t n : { 4u, 8u, 16u, 32u, 64u, 512u, 2048u, 4096u, 16384u })
    {
        const auto x = randomSignal (n, (unsigned) n);
        const auto ref = plainDft (x);
        const auto s = transform (x);

        double maxRef = 0, maxErr = 0;
        for (size_t k = 0; k <= n / 2; ++k)
        {
            maxRef = std::max (maxRef, std::abs (ref[k]));
            maxErr = std::max (maxErr, std::abs (ref[k] - std::complex<double> (s.re[k], s.im[k])));
        }
        // The error is taken relative to the largest reference magnitude, since the absolute error
        // grows with n.
        EXPECT_LT (maxErr / maxRef, 1e-6) << "n = " << n;
    }
}

TEST (RealFft, AnalyticSignals)
{
    constexpr size_t n = 64;
    struct Case
    {
        const char* name;
        std::function<float (size_t)> signal;
        std::function<std::complex<double> (size_t)> expected;
    };
    // For n = 64, a cosine at bin 3 puts n/2 = 32 into that bin's real part, a sine puts -32 into
    // its imaginary part, and the alternating signal puts n = 64 into Nyquist bin 32.
    const Case cases[] = {
        { "constant", [] (size_t) { return 1.0f; },
          [] (size_t k) { return std::complex<double> (k == 0 ? n : 0, 0); } },
        { "cosine at bin 3", [] (size_t j) { return (float) std::cos (2 * pi * 3 * (double) j / n); },
          [] (size_t k) { return std::complex<double> (k == 3 ? n / 2 : 0, 0); } },
        { "sine at bin 3", [] (size_t j) { return (float) std::sin (2 * pi * 3 * (double) j / n); },
          [] (size_t k) { return std::complex<double> (0, k == 3 ? -(double) n / 2 : 0); } },
        { "unit impulse", [] (size_t j) { return j == 0 ? 1.0f : 0.0f; },
          [] (size_t) { return std::complex<double> (1, 0); } },
        { "alternating", [] (size_t j) { return j % 2 == 0 ? 1.0f : -1.0f; },
          [] (size_t k) { return std::complex<double> (k == n / 2 ? n : 0, 0); } },
    };

    for (const auto& c : cases)
    {
        std::vector<float> x (n);
        for (size_t j = 0; j < n; ++j)
            x[j] = c.signal (j);
        const auto s = transform (x);
        for (size_t k = 0; k <= n / 2; ++k)
        {
            EXPECT_NEAR (s.re[k], c.expected (k).real(), 1e-4) << c.name << " bin " << k;
            EXPECT_NEAR (s.im[k], c.expected (k).imag(), 1e-4) << c.name << " bin " << k;
        }
    }
}

TEST (RealFft, InverseRoundTripScaledAndUnscaled)
{
    for (size_t n : { 4u, 8u, 32u, 4096u })
    {
        const auto x = randomSignal (n, 7);
        cmn::OouraFFT fft;
        fft.setSize (n);
        std::vector<float> re (n / 2 + 1), im (n / 2 + 1), back (n), unscaled (n);
        fft.forward (x.data(), re.data(), im.data());
        fft.inverse (re.data(), im.data(), back.data(), true);
        // Unscaled, the inverse returns the samples times n/2, for example 2048 for n = 4096, so
        // the tolerance grows with n to match.
        fft.inverse (re.data(), im.data(), unscaled.data(), false);
        for (size_t j = 0; j < n; ++j)
        {
            EXPECT_NEAR (back[j], x[j], 1e-5) << "n = " << n;
            EXPECT_NEAR (unscaled[j], x[j] * (float) n / 2, 1e-5 * (double) n) << "n = " << n;
        }
    }
}

TEST (RealFft, TableSizesAndNoRebuildForSameSize)
{
    cmn::OouraFFT fft;
    fft.setSize (4096);
    // The trig table holds n/2 values: 2048 for 4096 here, and 8192 for 16384 below.
    EXPECT_EQ (fft.getIndexTable().size(), 66u);
    EXPECT_EQ (fft.getTrigTable().size(), 2048u);

    // A mark left in both tables survives only if they are not built again.
    auto& trig = const_cast<std::vector<double>&> (fft.getTrigTable());
    auto& index = const_cast<std::vector<int>&> (fft.getIndexTable());
    trig[5] = 12345.0;
    index[3] = 12345;
    fft.setSize (4096);
    EXPECT_EQ (fft.getTrigTable()[5], 12345.0);
    EXPECT_EQ (fft.getIndexTable()[3], 12345);

    fft.setSize (16384);
    EXPECT_EQ (fft.getIndexTable().size(), 130u);
    EXPECT_EQ (fft.getTrigTable().size(), 8192u);
}

TEST (RealFft, ImplMagnitudesCoverHalfSpectrum)
{
    constexpr size_t n = 256;
    std::vector<float> x (n), magnitudes (n, -1.0f);
    for (size_t j = 0; j < n; ++j)
        x[j] = (float) std::cos (2 * pi * 10 * (double) j / n);

    cmn::FftImpl impl;
    impl.init (n);
    EXPECT_EQ (impl.getComplexSize(), n / 2 + 1);
    // A cosine at bin 10 of 256 gives magnitude n/2 = 128 in bin 10 and zero in bin 11.
    impl.forwardMagnitudes (x.data(), magnitudes.data());
    EXPECT_NEAR (magnitudes[10], n / 2.0, 1e-3);
    EXPECT_NEAR (magnitudes[11], 0.0, 1e-3);
    // The -1 preset beyond getComplexSize() must stay, showing that only n/2+1 magnitudes are
    // written.
    EXPECT_EQ (magnitudes[n / 2 + 1], -1.0f);
}
