#include "OouraFFT.h"

#include <cmath>
#include <utility>

namespace cmn
{

namespace
{
int bitCount (size_t value) noexcept
{
    int bits = 0;
    while ((size_t (1) << bits) < value)
        ++bits;
    return bits;
}

int reverseBits (int value, int bits) noexcept
{
    int result = 0;
    for (int i = 0; i < bits; ++i)
        result |= ((value >> i) & 1) << (bits - 1 - i);
    return result;
}
} // namespace

void OouraFFT::convertToDouble (double* destination, const float* source, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        destination[i] = (double) source[i];
}

void OouraFFT::scaleToFloat (float* destination, const double* source, double factor, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        destination[i] = (float) (source[i] * factor);
}

void OouraFFT::setSize (size_t n)
{
    if (n == size)
        return;

    ip.assign (2 + (size_t) std::sqrt ((double) n), 0);
    w.assign (n / 2, 0.0);
    buffer.assign (n, 0.0);
    size = n;

    const auto m = n / 2;
    const auto pi2 = 2.0 * 3.14159265358979323846;

    for (size_t k = 0; k < m / 4; ++k)
    {
        w[2 * k] = std::cos (pi2 * (double) k / (double) m);
        w[2 * k + 1] = std::sin (pi2 * (double) k / (double) m);
    }
    auto* cosTable = w.data() + n / 4;
    for (size_t k = 0; k < n / 4; ++k)
        cosTable[k] = std::cos (pi2 * (double) k / (double) n);

    // Index bits split in a high part of ceil(b/2) bits and a low part of the rest; the
    // reversal table of the high part has at most sqrt(n) entries.
    const auto bits = bitCount (m);
    const auto highBits = (bits + 1) / 2;
    ip[0] = highBits;
    ip[1] = bits - highBits;
    for (int i = 0; i < (1 << highBits); ++i)
        ip[(size_t) (2 + i)] = reverseBits (i, highBits);
}

void OouraFFT::forward (const float* data, float* re, float* im)
{
    const auto n = size;
    convertToDouble (buffer.data(), data, n);
    rdft (1);

    for (size_t k = 0; k < n / 2; ++k)
    {
        re[k] = (float) buffer[2 * k];
        im[k] = (float) -buffer[2 * k + 1];
    }
    re[n / 2] = -im[0];
    im[0] = 0.0f;
    im[n / 2] = 0.0f;
}

void OouraFFT::inverse (const float* re, const float* im, float* data, bool scale)
{
    const auto n = size;
    for (size_t k = 0; k < n / 2; ++k)
    {
        buffer[2 * k] = (double) re[k];
        buffer[2 * k + 1] = -(double) im[k];
    }
    buffer[1] = (double) re[n / 2];

    rdft (-1);
    scaleToFloat (data, buffer.data(), scale ? 2.0 / (double) n : 1.0, n);
}

void OouraFFT::radix2Pairs (double* a, size_t count) noexcept
{
    // Length-2 transforms: the twiddle is 1.
    for (size_t i = 0; i < count; ++i, a += 4)
    {
        const auto dr = a[0] - a[2], di = a[1] - a[3];
        a[0] += a[2];
        a[1] += a[3];
        a[2] = dr;
        a[3] = di;
    }
}

void OouraFFT::radix4Block (double* a, size_t length, size_t stride) const noexcept
{
    // Two radix-2 steps fused, so the output stays in bit-reversed order.
    const auto quarter = length / 4;
    auto* x0 = a;
    auto* x1 = x0 + 2 * quarter;
    auto* x2 = x1 + 2 * quarter;
    auto* x3 = x2 + 2 * quarter;

    for (size_t j = 0; j < quarter; ++j)
    {
        double w1r = 1.0, w1i = 0.0, w2r = 1.0, w2i = 0.0, w3r = 1.0, w3i = 0.0;
        if (j != 0)
        {
            // j * stride stays in the first quarter circle: read the table directly, and take the
            // other two as powers of it rather than looking them up across quadrants.
            const auto k = j * stride;
            w1r = w[2 * k];
            w1i = -w[2 * k + 1];
            w2r = w1r * w1r - w1i * w1i;
            w2i = 2.0 * w1r * w1i;
            w3r = w2r * w1r - w2i * w1i;
            w3i = w2r * w1i + w2i * w1r;
        }

        const auto i = 2 * j;
        const auto t0r = x0[i] + x2[i], t0i = x0[i + 1] + x2[i + 1];
        const auto t1r = x1[i] + x3[i], t1i = x1[i + 1] + x3[i + 1];
        const auto t2r = x0[i] - x2[i], t2i = x0[i + 1] - x2[i + 1];
        const auto t3r = x1[i] - x3[i], t3i = x1[i + 1] - x3[i + 1];

        x0[i] = t0r + t1r;
        x0[i + 1] = t0i + t1i;

        const auto ur = t0r - t1r, ui = t0i - t1i;
        x1[i] = ur * w2r - ui * w2i;
        x1[i + 1] = ur * w2i + ui * w2r;

        // t2 - i t3 and t2 + i t3
        const auto vr = t2r + t3i, vi = t2i - t3r;
        x2[i] = vr * w1r - vi * w1i;
        x2[i + 1] = vr * w1i + vi * w1r;

        const auto yr = t2r - t3i, yi = t2i + t3r;
        x3[i] = yr * w3r - yi * w3i;
        x3[i + 1] = yr * w3i + yi * w3r;
    }
}

void OouraFFT::radix4Recursive (double* a, size_t length, size_t stride) const noexcept
{
    // Depth first, so that the smaller blocks are transformed while they are still in the cache.
    radix4Block (a, length, stride);
    const auto quarter = length / 4;
    if (quarter == 2)
        radix2Pairs (a, 4);
    else if (quarter >= 4)
        for (size_t q = 0; q < 4; ++q)
            radix4Recursive (a + 2 * q * quarter, quarter, stride * 4);
}

void OouraFFT::bitReverse (double* a) const noexcept
{
    const auto highBits = ip[0], lowBits = ip[1];
    const auto* table = ip.data() + 2;
    for (int low = 0; low < (1 << lowBits); ++low)
    {
        const auto reversedLow = (table[low] >> (highBits - lowBits)) << highBits;
        for (int high = 0; high < (1 << highBits); ++high)
        {
            const auto i = (high << lowBits) | low;
            const auto r = reversedLow | table[high];
            if (i < r)
            {
                std::swap (a[2 * i], a[2 * r]);
                std::swap (a[2 * i + 1], a[2 * r + 1]);
            }
        }
    }
}

void OouraFFT::complexForward (double* a) const noexcept
{
    // Radix-2 decimation in frequency with its stages fused in pairs from the top; with an odd
    // number of stages the last one, of length 2, is left over and needs no twiddles.
    const auto m = size / 2;
    if (m == 2)
        radix2Pairs (a, 1);
    else
        radix4Recursive (a, m, 1);
    bitReverse (a);
}

void OouraFFT::rdft (int sign) noexcept
{
    // z[j] = x[2j] + i x[2j+1] has the DFT Z[k] = E[k] + i O[k], where E and O are the DFTs of the
    // even and odd samples; X[k] = E[k] + e^(-2 pi i k / n) O[k] and X[n/2 - k] = conj (E[k] - e^(..) O[k]).
    const auto n = size;
    const auto m = n / 2;
    const auto* cosTable = w.data() + n / 4;
    const auto quarter = n / 4;
    auto* a = buffer.data();

    if (sign > 0)
    {
        complexForward (a);

        const auto z0r = a[0], z0i = a[1];
        a[0] = z0r + z0i;
        a[1] = z0r - z0i;

        for (size_t k = 1; k < m / 2; ++k)
        {
            const auto kk = m - k;
            const auto zr = a[2 * k], zi = a[2 * k + 1];
            const auto yr = a[2 * kk], yi = a[2 * kk + 1];
            const auto er = 0.5 * (zr + yr), ei = 0.5 * (zi - yi);
            const auto odr = 0.5 * (zi + yi), odi = -0.5 * (zr - yr);
            const auto c = cosTable[k], s = cosTable[quarter - k];
            const auto tr = c * odr + s * odi, ti = c * odi - s * odr;
            a[2 * k] = er + tr;
            a[2 * k + 1] = -(ei + ti);
            a[2 * kk] = er - tr;
            a[2 * kk + 1] = ei - ti;
        }
        // X[n/4] = conj (Z[n/4]) is already in place in the packed form.
        return;
    }

    // Inverse: rebuild Z, then transform its conjugate forward; the conjugate of that is m z.
    const auto x0 = a[0], xm = a[1];
    a[0] = 0.5 * (x0 + xm);
    a[1] = -0.5 * (x0 - xm);

    for (size_t k = 1; k < m / 2; ++k)
    {
        const auto kk = m - k;
        const auto er = 0.5 * (a[2 * k] + a[2 * kk]), ei = 0.5 * (a[2 * kk + 1] - a[2 * k + 1]);
        const auto dr = 0.5 * (a[2 * k] - a[2 * kk]), di = -0.5 * (a[2 * k + 1] + a[2 * kk + 1]);
        const auto c = cosTable[k], s = cosTable[quarter - k];
        const auto odr = c * dr - s * di, odi = c * di + s * dr;
        a[2 * k] = er - odi;
        a[2 * k + 1] = -(ei + odr);
        a[2 * kk] = er + odi;
        a[2 * kk + 1] = ei - odr;
    }
    a[m + 1] = -a[m + 1];

    complexForward (a);
    for (size_t j = 1; j < n; j += 2)
        a[j] = -a[j];
}

} // namespace cmn
