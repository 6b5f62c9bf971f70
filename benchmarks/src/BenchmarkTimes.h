#pragma once

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <vector>

// Measuring times, for the benchmarks and their client processes alike.
namespace benchmark_support {

// The steady clock in nanoseconds.
inline qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The value below which the fraction of the values lies; 0 without values.
inline qint64 percentile(std::vector<qint64> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

} // namespace benchmark_support
