#pragma once

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

namespace tcp_connection_impl {

// The byte counts of one connection, for the line its worker logs when it goes.
struct TcpTrafficRecord
{
    QHostAddress peerAddress;
    qint64 startUtcInMillis = 0;
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
    qint64 endUtcInMillis = 0;

    // "Peer: <address>, Uptime: <duration>, Sent: <size>, Received: <size>".
    QString toString() const;
};

} // namespace tcp_connection_impl
