/*
 * Passes real transforms to an OouraFFT calculator made with the object. init sizes it and the
 * work arrays, so it must run before forwardMagnitudes, which turns the split bins into
 * magnitudes.
 */
#include "FftImpl.h"
#include "OouraFFT.h"

#include <cmath>

namespace cmn
{

FftImpl::FftImpl() : calc (std::make_unique<OouraFFT>()) {}
FftImpl::~FftImpl() = default;

void FftImpl::init (size_t n)
{
    size = n;
    calc->setSize (n);
    // n/2 + 1 bins, from DC to Nyquist: for n = 1024, 513.
    complexSize = n / 2 + 1;
    re.resize (n);
    im.resize (n);
}

void FftImpl::forward (const float* data, float* reOut, float* imOut)
{
    calc->forward (data, reOut, imOut);
}

void FftImpl::forwardMagnitudes (const float* data, float* magnitudes)
{
    calc->forward (data, re.data(), im.data());
    for (size_t k = 0; k < complexSize; ++k)
        magnitudes[k] = std::sqrt (re[k] * re[k] + im[k] * im[k]);
}

} // namespace cmn
