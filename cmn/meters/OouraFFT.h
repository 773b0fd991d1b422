#pragma once

#include "FftImpl.h"

namespace cmn
{

/** Real FFT in double precision with the packed layout of the classic rdft interface:
    after a forward transform buffer[0] is X[0], buffer[1] is X[n/2] and, for 0 < k < n/2,
    buffer[2k] = sum x[j] cos(2 pi j k / n), buffer[2k+1] = sum x[j] sin(2 pi j k / n).
    Internally a complex FFT of n/2 points on the even/odd sample pairs, then a split step. */
class OouraFFT : public FftImpl::FFTCalc
{
public:
    OouraFFT() = default;
    ~OouraFFT() override = default;

    void setSize (size_t n) override;
    void forward (const float* data, float* re, float* im) override;
    void inverse (const float* re, const float* im, float* data, bool scale) override;

    const std::vector<int>& getIndexTable() const noexcept { return ip; }
    const std::vector<double>& getTrigTable() const noexcept { return w; }

    static void convertToDouble (double* destination, const float* source, size_t count) noexcept;
    static void scaleToFloat (float* destination, const double* source, double factor, size_t count) noexcept;

private:
    /** Forward (sign +1) or inverse (sign -1) transform of the packed buffer, unscaled. */
    void rdft (int sign) noexcept;
    /** In-place forward DFT of n/2 interleaved complex values. */
    void complexForward (double* a) const noexcept;
    static void radix2Pairs (double* a, size_t count) noexcept;
    void radix4Block (double* a, size_t length, size_t stride) const noexcept;
    void radix4Recursive (double* a, size_t length, size_t stride) const noexcept;
    void bitReverse (double* a) const noexcept;

    size_t size = 0;
    // ip[0], ip[1]: bit counts of the high and low index parts; then the bit reversal of the high part.
    std::vector<int> ip;
    // First n/4: cos and sin of 2 pi k / (n/2) for k < n/8, interleaved.
    // Next n/4: cos (2 pi k / n) for k < n/4.
    std::vector<double> w;
    std::vector<double> buffer;
};

} // namespace cmn
