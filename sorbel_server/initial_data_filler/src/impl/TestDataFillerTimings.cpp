/*
 * Reads the replacement clock if one is set, otherwise the steady clock, whose arbitrary starting
 * point makes only differences between readings meaningful.
 */
#include "impl/TestDataFillerTimings.h"

#include <chrono>

namespace initial_data_filler_impl {

qint64 TestDataFillerTimings::monotonicMillis() const
{
    if (monotonicMillisClock)
        return monotonicMillisClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace initial_data_filler_impl
