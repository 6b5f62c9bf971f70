#pragma once

#include <QByteArray>
#include <QList>

class TcpConnection;

namespace client_server_protocol {
class NetworkMessage;
}

// The connections a lookup returns, with the filters and the broadcast of request
// processing and event broadcasting. Main thread only.
class TcpConnectionList : public QList<TcpConnection *>
{
public:
    using QList<TcpConnection *>::QList;
    TcpConnectionList() = default;
    TcpConnectionList(const QList<TcpConnection *> &other);

    // The distinct, non-null connections whose client protocol version lies in the range
    // (both ends included), in the order of the list.
    TcpConnectionList allByClientProtocolVersionRange(short minVersion, short maxVersion) const;
    // Removes every connection of that user session (and every null entry).
    void removeAllByUserSessionId(const QByteArray &userSessionId);
    // The message to every connection that has completed its handshake, once each: one shared
    // copy for all of them.
    void sendToAll(const client_server_protocol::NetworkMessage &networkMessage) const;
};
