#pragma once

#include "TcpOutgoingMessage.h"

class TcpConnection;

// The one way out to a frame-protocol client, when one is installed on the pool: every
// message that TcpConnection::sendToClient or TcpConnection::sendToClientWithDeletion takes
// passes here, on the main thread, and the gate hands it to the socket worker with
// TcpConnection::sendNow, at once or later, in the order it came for that connection. A
// message sent to many connections arrives once per connection, the same shared object.
class TcpOutputGate
{
public:
    virtual ~TcpOutputGate() = default;

    virtual void send(TcpConnection *connection, TcpOutgoingMessagePointer message) = 0;
};
