/*
 * Checks the time only when an event arrives, so held-back counts wait for a later one.
 */
#include "impl/UdpLogLimiter.h"

namespace udp_datagram_processor_impl {

UdpLogLimiter::UdpLogLimiter(qint64 intervalInMillis)
    : m_intervalInMillis(intervalInMillis)
{ }

bool UdpLogLimiter::countEvent()
{
    ++m_pendingCount;
    // The timer is invalid until first started, so the first event passes at once.
    if (m_lastLine.isValid() && m_lastLine.elapsed() < m_intervalInMillis)
        return false;
    m_lastLine.start();
    m_countSinceLastLine = m_pendingCount;
    m_pendingCount = 0;
    return true;
}

} // namespace udp_datagram_processor_impl
