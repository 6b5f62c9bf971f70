#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace initial_data_filler_impl {

// The pace of the test-data populators. The defaults are those of a running server; tests
// shorten them and replace the clock and the seed.
struct TestDataFillerTimings
{
    // A populator's step works for about this long before it lets the event loop run again.
    qint64 sliceMillis = 1000;
    // The interval of the populators' step timers, and the longer one of the text messages.
    qint64 stepIntervalMillis = 0;
    qint64 textMessageStepIntervalMillis = 10;
    // Milliseconds of a monotonic clock; empty means the system's steady clock.
    std::function<qint64()> monotonicMillisClock;
    // The seed of the character pictures' shuffle; empty means the current UTC time.
    std::optional<quint32> characterShuffleSeed;

    qint64 monotonicMillis() const;
};

} // namespace initial_data_filler_impl
