#pragma once

#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QSslSocket>
#include <QString>
#include <QTimer>

#include <memory>

class TcpConnection;
class UserSession;

namespace processor_test {

class ProcessorTestServer;

// A frame-protocol client over TLS on loopback that collects every message the server sends.
// Its first frame (a ping) makes the server create its connection; what the server answers to
// that frame is waited for and dropped, so received() starts empty. bindTo ties the connection
// to a session as the login does. Like a real client it pings every few seconds (those answers
// are dropped), so the server never drops it for silence while a test waits on a busy machine.
class FrameTestClient
{
public:
    // From the local address given (another loopback address plays another peer), or from
    // 127.0.0.1 by default.
    explicit FrameTestClient(ProcessorTestServer *server, const QHostAddress &localAddress = QHostAddress());
    ~FrameTestClient();

    // The server's side of the client; null once the server has destroyed it.
    TcpConnection *connection() const { return m_connection; }
    void bindTo(UserSession *session);

    void send(const client_server_protocol::NetworkMessage &message);

    const QList<QSharedPointer<client_server_protocol::NetworkMessage>> &received() const
    {
        return m_received;
    }
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> receivedOf(
        client_server_protocol::NetworkMessageType type) const;
    // The bytes of a frame that has begun to arrive and is not whole yet: they grow while a
    // large message arrives (the answers to the keep-alive pings come whole and leave them be).
    qint64 arrivingByteCount() const { return m_buffer.size(); }
    // Runs the event loop until that many messages have arrived in all.
    bool waitForReceived(int count, int timeoutMs = 30000);
    // Sends a ping and waits for all that arrives before its answer: what the server sent for
    // earlier frames has then arrived too. Used to see that nothing came.
    void sync();
    void clearReceived() { m_received.clear(); }
    // Stops taking bytes off the socket (beyond a small buffer), as a slow client does, so that
    // the server's output to it backs up; resumeReading takes up what waited.
    void pauseReading();
    void resumeReading();
    void disconnectFromServer();

private:
    void collect();
    void keepAlive();
    bool isKeepAliveAnswer(const client_server_protocol::NetworkMessage &message) const;

    std::unique_ptr<QSslSocket> m_socket;
    QTimer m_keepAliveTimer;
    // The print forms of the keep-alive pings sent (a server answers a ping before login with
    // an error event that quotes it).
    QSet<QString> m_keepAlivePings;
    QPointer<TcpConnection> m_connection;
    QByteArray m_buffer;
    bool m_isPaused = false;
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> m_received;
};

} // namespace processor_test
