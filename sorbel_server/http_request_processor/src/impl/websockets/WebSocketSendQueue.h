#pragma once

#include <QtGlobal>

class QTcpSocket;

namespace http_request_processor_impl {

// What the system's send queue of a TCP connection holds for its peer: output the server has
// handed over and the peer has not acknowledged yet. A peer that reads nothing leaves its
// receive window closed, and then what waits here makes no progress either.
struct WebSocketSendQueue
{
    // Bytes in the send queue not acknowledged by the peer.
    qint64 unacknowledgedBytes = 0;
    // Bytes the peer has acknowledged since the connection began; it grows while the peer
    // takes what it is sent.
    quint64 acknowledgedBytes = 0;
    // False when the system tells neither (no socket, or closed already).
    bool isKnown = false;

    // One system call while the queue is empty, two while it is not.
    static WebSocketSendQueue ofSocket(const QTcpSocket *socket);
    static WebSocketSendQueue ofDescriptor(qintptr descriptor);
    // Makes the socket's close drop what its send queue still holds and reset the connection,
    // rather than leave the system to offer it for minutes to a peer that takes nothing.
    static void dropOnClose(const QTcpSocket *socket);
};

} // namespace http_request_processor_impl
