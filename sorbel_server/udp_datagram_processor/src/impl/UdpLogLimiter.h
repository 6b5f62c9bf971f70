#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace udp_datagram_processor_impl {

// Lets one log line through per interval for an event that peers can cause at will, and
// counts the events in between, so that a flood of datagrams cannot flood the log.
class UdpLogLimiter
{
public:
    explicit UdpLogLimiter(qint64 intervalInMillis);

    // Counts one event; true when a line is due. countSinceLastLine then tells how many
    // events the line stands for (this one included).
    bool countEvent();
    qint64 countSinceLastLine() const { return m_countSinceLastLine; }

private:
    qint64 m_intervalInMillis = 0;
    QElapsedTimer m_lastLine;
    qint64 m_countSinceLastLine = 0;
    qint64 m_pendingCount = 0;
};

} // namespace udp_datagram_processor_impl
