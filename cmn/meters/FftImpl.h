#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace cmn
{

/** Holds a real FFT calculator and work arrays for the split spectrum.
    Sizes are powers of two, at least 4. */
class FftImpl
{
public:
    /** A real transform between n samples and the n/2 + 1 bins of their unscaled DFT
        X[k] = sum x[j] e^(-2 pi i j k / n), in split form. */
    class FFTCalc
    {
    public:
        virtual ~FFTCalc() = default;
        virtual void setSize (size_t n) = 0;
        virtual void forward (const float* data, float* re, float* im) = 0;
        /** With scale, inverse (forward (x)) gives x; without it, x * n/2. */
        virtual void inverse (const float* re, const float* im, float* data, bool scale) = 0;
    };

    FftImpl();
    virtual ~FftImpl();

    void init (size_t n);
    void forward (const float* data, float* reOut, float* imOut);
    /** Writes n/2 + 1 bin magnitudes. */
    void forwardMagnitudes (const float* data, float* magnitudes);

    size_t getSize() const noexcept { return size; }
    size_t getComplexSize() const noexcept { return complexSize; }

private:
    std::unique_ptr<FFTCalc> calc;
    size_t size = 0;
    size_t complexSize = 0;
    std::vector<float> re, im;
};

} // namespace cmn
