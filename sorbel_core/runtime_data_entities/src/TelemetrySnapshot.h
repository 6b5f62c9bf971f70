#pragma once

#include <QByteArray>
#include <QString>

// The server's telemetry counter: the number of TCP connections.
class TelemetrySnapshot
{
public:
    TelemetrySnapshot() = default;
    explicit TelemetrySnapshot(qint32 tcpConnectionCount);

    // Bytes that are no ArgMap are logged and give count 0; a missing key gives 0.
    static TelemetrySnapshot fromByteArray(const QByteArray &data);
    // An ArgMap with the count as Int32 under key 0.
    QByteArray toByteArray() const;

    QString toString() const;

    qint32 tcpConnectionCount() const { return m_tcpConnectionCount; }

    friend bool operator==(const TelemetrySnapshot &, const TelemetrySnapshot &) = default;

private:
    qint32 m_tcpConnectionCount = 0;
};
