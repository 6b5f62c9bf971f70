#include "impl/UdpRateLimiter.h"

#include <algorithm>

namespace udp_datagram_processor_impl {

bool UdpRateLimiter::tryAcquire(qint64 nowNanos, qint64 eventsPerSecond)
{
    // Each event moves the theoretical arrival time on by one interval; an event may come
    // early by up to one second less one interval, which makes the burst one second's worth.
    const qint64 interval = NanosPerSecond / std::max<qint64>(eventsPerSecond, 1);
    const qint64 tolerance = NanosPerSecond - interval;
    const qint64 arrival = std::max(m_theoreticalArrivalNanos, nowNanos);
    if (arrival - nowNanos > tolerance)
        return false;
    m_theoreticalArrivalNanos = arrival + interval;
    return true;
}

} // namespace udp_datagram_processor_impl
