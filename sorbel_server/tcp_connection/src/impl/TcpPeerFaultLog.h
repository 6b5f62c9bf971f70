#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

namespace tcp_connection_impl {

// Bounds what one connection's damaged bytes make the server log. Every fault (a damaged or
// undecodable frame, bytes before a signature) is counted; the first ones are logged with
// their own lines, later ones only as one summary line with their count at most once per
// interval, and once at the end. Past the fault limit the connection is to be closed.
// One worker thread only.
class TcpPeerFaultLog
{
public:
    TcpPeerFaultLog(int linesLogged, qint64 summaryIntervalMillis, int faultLimit);
    ~TcpPeerFaultLog();

    void setPeer(const QString &peer) { m_peer = peer; }
    // Counts one fault; true when its own line is to be logged.
    bool admit();
    qint64 faultCount() const { return m_faultCount; }
    // True once the faults reached the limit: the connection is to be closed.
    bool isExhausted() const { return m_faultCount >= m_faultLimit; }
    // Logs the summary of the faults not logged yet, if any.
    void flush();

private:
    const int m_linesLogged;
    const qint64 m_summaryIntervalMillis;
    const int m_faultLimit;
    QString m_peer;
    qint64 m_faultCount = 0;
    qint64 m_unlogged = 0;
    QElapsedTimer m_sinceSummary;
};

} // namespace tcp_connection_impl
