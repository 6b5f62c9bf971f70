#pragma once

#include <QList>
#include <QtGlobal>

// The limits of a listener's protocol detection.
class TcpListenerSettings
{
public:
    // The defaults of the running server.
    TcpListenerSettings();

    // How long a connection may take to show its protocol (after accept, and again after
    // the TLS handshake has started) before it is dropped.
    qint64 detectionTimeoutMillis = 10000;
    // Peers that are closed right after accept: IPv4 addresses as numbers, sorted, no
    // duplicates (setBlockedAddresses keeps them so).
    QList<quint32> blockedIpv4Addresses;
    // Connections the system queues before they are accepted. The default of 50 drops clients
    // when many reconnect at once (after a restart); the kernel caps it at net.core.somaxconn.
    int listenBacklogSize = 4096;

    // Parses the dotted texts; an unparsable text is skipped.
    void setBlockedAddresses(const QList<QString> &dottedAddresses);
};
