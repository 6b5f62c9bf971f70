#pragma once

#include <QtGlobal>

#include <limits>

namespace udp_datagram_processor_impl {

// Lets events through at a bounded rate: on average at most the given number per second,
// and at most one second's worth at once after a quiet spell. One 64-bit value per bound
// (the time at which the bound would be back at its steady rate); the caller passes the
// clock and the rate, so the rate may change at any time.
class UdpRateLimiter
{
public:
    static constexpr qint64 NanosPerSecond = 1000000000;

    // True when the event at `nowNanos` (a monotonic clock) is within `eventsPerSecond`
    // (at least 1); a refused event uses up nothing.
    bool tryAcquire(qint64 nowNanos, qint64 eventsPerSecond);

private:
    qint64 m_theoreticalArrivalNanos = std::numeric_limits<qint64>::min();
};

} // namespace udp_datagram_processor_impl
