#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace test_support
{
/** The largest change from one sample to the next in [from, to): what a click shows as. */
inline float largestStep (const std::vector<float>& signal, size_t from, size_t to)
{
    float largest = 0.0f;
    for (auto i = std::max<size_t> (from, 1); i < to && i < signal.size(); ++i)
        largest = std::max (largest, std::abs (signal[i] - signal[i - 1]));
    return largest;
}
} // namespace test_support
