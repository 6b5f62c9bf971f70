/*
 * Rations log lines per peer: admit() counts a fault and flush() reports those withheld. No timer
 * event drives it, so a due summary waits for another fault, an explicit flush or destruction.
 */
#include "impl/TcpPeerFaultLog.h"

#include <QDebug>

namespace tcp_connection_impl {

TcpPeerFaultLog::TcpPeerFaultLog(int linesLogged, qint64 summaryIntervalMillis, int faultLimit)
    : m_linesLogged(linesLogged)
    , m_summaryIntervalMillis(summaryIntervalMillis)
    , m_faultLimit(faultLimit)
{ }

TcpPeerFaultLog::~TcpPeerFaultLog()
{
    flush();
}

bool TcpPeerFaultLog::admit()
{
    ++m_faultCount;
    // With m_linesLogged at 3, faults 1 to 3 return true and the fourth starts the interval.
    if (m_faultCount <= m_linesLogged) {
        return true;
    }
    // Counted before the expiry check, so a summary written now includes this fault.
    ++m_unlogged;
    if (!m_sinceSummary.isValid()) {
        // The interval starts with the first fault that is not logged.
        m_sinceSummary.start();
    } else if (m_sinceSummary.hasExpired(m_summaryIntervalMillis)) {
        flush();
    }
    return false;
}

void TcpPeerFaultLog::flush()
{
    if (m_unlogged == 0) {
        return;
    }
    qCritical().nospace().noquote() << "Faults in the bytes of peer " << m_peer
                                    << " not logged one by one: " << m_unlogged << " (" << m_faultCount
                                    << " in all)";
    m_unlogged = 0;
    m_sinceSummary.start();
}

} // namespace tcp_connection_impl
