#pragma once

#include "BenchmarkSupport.h"

#include <QTimer>

#include <algorithm>

namespace benchmark_support {

// Samples the resident memory every 50 ms while it lives; the highest value seen.
class PeakMemorySampler
{
public:
    PeakMemorySampler()
    {
        m_timer.callOnTimeout([this] { m_peak = std::max(m_peak, residentMiBNow()); });
        m_timer.start(50);
    }
    double peakMiB() const { return std::max(m_peak, residentMiBNow()); }

private:
    QTimer m_timer;
    double m_peak = 0;
};

} // namespace benchmark_support
