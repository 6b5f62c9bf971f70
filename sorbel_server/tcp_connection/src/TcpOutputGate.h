#pragma once

#include "core/NetworkMessage.h"

#include <QSharedPointer>

class TcpConnection;

// The one way out to a frame-protocol client, when one is installed on the pool: every
// message that TcpConnection::sendToClient or TcpConnection::sendToClientWithDeletion takes
// passes here, on the main thread, and the gate hands it to the socket worker with
// TcpConnection::sendNow, at once or later, in the order it came for that connection.
class TcpOutputGate
{
public:
    virtual ~TcpOutputGate() = default;

    virtual void send(
        TcpConnection *connection, QSharedPointer<client_server_protocol::NetworkMessage> message)
        = 0;
};
