/*
 * Gives tests a TLS client that speaks the server's frame protocol over a real local socket and
 * also exposes the server's own connection object for it. Construction connects, captures that
 * connection and discards the first answer. After that, incoming bytes gather in a buffer, are cut
 * into frames and decoded, and join the received list that the waiting and filtering methods read.
 * Answers to the periodic pings are dropped on the way, so tests don't see them. Everything relies
 * on the Qt event loop running, since sending only queues bytes and receiving is driven by
 * signals.
 */
#include "support/FrameTestClient.h"

#include "ServerErrorEvent.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "core/Response.h"
#include "diagnostics/TcpPingRequest.h"
#include "serialization/DataFrame.h"
#include "session/UserSession.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace processor_test {

namespace {

// The server's main thread also writes its database: beside a saturated disk one of its turns
// has been seen to take 40 s, so a new client waits well beyond that.
constexpr int FrameTestClientConnectWaitMs = 300000;

} // namespace

FrameTestClient::FrameTestClient(ProcessorTestServer *server, const QHostAddress &localAddress)
    : m_socket(std::make_unique<QSslSocket>())
{
    TcpConnectionPool *connectionPool = server->server()->tcpConnectionPool();
    // Takes whichever connection the pool creates next, so another client connecting during this
    // constructor could be mistaken for this one.
    const QMetaObject::Connection created
        = QObject::connect(connectionPool, &TcpConnectionPool::connectionCreated, connectionPool,
            [this](TcpConnection *connection) { m_connection = connection; });

    m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    QObject::connect(m_socket.get(), &QSslSocket::readyRead, m_socket.get(), [this] { collect(); });
    if (!localAddress.isNull()) {
        EXPECT_TRUE(m_socket->bind(localAddress)) << "cannot bind " << localAddress.toString().toStdString();
    }
    m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->port());
    // Each wait ends as well when the server has closed the socket: nothing more can come.
    const auto isGone = [this] { return m_socket->state() == QAbstractSocket::UnconnectedState; };
    // The wait also ends on a closed socket, so encryption is checked again afterwards. A failed
    // expectation doesn't stop the constructor: the object still comes into being, possibly with a
    // null connection.
    EXPECT_TRUE(
        test_support::runEventLoopUntil(
            [this, &isGone] { return m_socket->isEncrypted() || isGone(); }, FrameTestClientConnectWaitMs)
        && m_socket->isEncrypted())
        << "no TLS connection to the server: " << m_socket->errorString().toStdString();
    // The frame signature makes the listener hand the socket to the connection pool; the
    // server answers the ping in some way (before login at least with an error event).
    send(client_server_protocol::TcpPingRequest(1, 0, 0));
    EXPECT_TRUE(
        test_support::runEventLoopUntil(
            [this, &isGone] { return !m_connection.isNull() || isGone(); }, FrameTestClientConnectWaitMs)
        && !m_connection.isNull())
        << "the server made no connection of the client";
    // The pool is the context object of this slot, so the slot would otherwise outlive the client
    // and overwrite its connection when the next one is created.
    QObject::disconnect(created);
    EXPECT_TRUE(test_support::runEventLoopUntil([this, &isGone] { return !m_received.isEmpty() || isGone(); },
                    FrameTestClientConnectWaitMs)
        && !m_received.isEmpty())
        << "the server did not answer the first frame";
    // Drops the answer to the first ping, so that tests count received messages from zero.
    m_received.clear();
    QObject::connect(&m_keepAliveTimer, &QTimer::timeout, &m_keepAliveTimer, [this] { keepAlive(); });
    m_keepAliveTimer.start(10000);
}

FrameTestClient::~FrameTestClient()
{
    m_socket->abort();
}

void FrameTestClient::bindTo(UserSession *session)
{
    // A failed assertion returns from here, leaving the session unbound.
    ASSERT_FALSE(m_connection.isNull());
    m_connection->setClientProtocolVersion(21);
    m_connection->setUserSessionId(session->userSessionId());
}

void FrameTestClient::send(const client_server_protocol::NetworkMessage &message)
{
    m_socket->write(DataFrame(message.toByteArray(false)).toByteArray());
}

QList<QSharedPointer<client_server_protocol::NetworkMessage>> FrameTestClient::receivedOf(
    client_server_protocol::NetworkMessageType type) const
{
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> messages;
    for (const auto &message : m_received) {
        if (message->type() == type)
            messages.append(message);
    }
    return messages;
}

// Counts everything still in the received list, not just new arrivals: with two messages already
// there, waiting for two succeeds at once.
bool FrameTestClient::waitForReceived(int count, int timeoutMs)
{
    return test_support::runEventLoopUntil([this, count] { return m_received.size() >= count; }, timeoutMs);
}

void FrameTestClient::sync()
{
    // A ping of its own request id; its answer (its response, or before login an error event
    // that quotes it) comes after everything the server sent for earlier frames.
    static qint32 nextSyncRequestId = 1000000;
    // The counter is shared by all clients and the first id is 1000001, below the range that marks
    // keep-alive answers, so collect() doesn't swallow this answer.
    const client_server_protocol::TcpPingRequest ping(++nextSyncRequestId, 0, 0);
    const auto isAnswer = [&ping](const QSharedPointer<client_server_protocol::NetworkMessage> &message) {
        if (message->type() == client_server_protocol::NetworkMessageType::TcpPingResponse)
            return static_cast<const client_server_protocol::Response &>(*message).requestId()
                == ping.requestId();
        return message->type() == client_server_protocol::NetworkMessageType::ServerErrorEvent
            && static_cast<const client_server_protocol::ServerErrorEvent &>(*message).explanation().endsWith(
                ping.toString());
    };
    send(ping);
    const bool answered = test_support::runEventLoopUntil(
        [this, &isAnswer] { return std::any_of(m_received.begin(), m_received.end(), isAnswer); });
    EXPECT_TRUE(answered) << "the server did not answer a ping";
    // Removes only the ping's answer; messages that arrived before it stay for the test to
    // inspect.
    m_received.removeIf(isAnswer);
}

void FrameTestClient::keepAlive()
{
    static qint32 nextKeepAliveRequestId = 2000000000;
    const client_server_protocol::TcpPingRequest ping(++nextKeepAliveRequestId, 0, 0);
    // The text is remembered because an error event is recognised by the ping it quotes, not by a
    // request id.
    m_keepAlivePings.insert(ping.toString());
    send(ping);
}

bool FrameTestClient::isKeepAliveAnswer(const client_server_protocol::NetworkMessage &message) const
{
    // Keep-alive ids start at 2000000001, so every one of them passes this comparison.
    if (message.type() == client_server_protocol::NetworkMessageType::TcpPingResponse)
        return static_cast<const client_server_protocol::Response &>(message).requestId() > 2000000000;
    if (message.type() != client_server_protocol::NetworkMessageType::ServerErrorEvent)
        return false;
    const QString &explanation
        = static_cast<const client_server_protocol::ServerErrorEvent &>(message).explanation();
    return std::any_of(m_keepAlivePings.begin(), m_keepAlivePings.end(),
        [&explanation](const QString &ping) { return explanation.endsWith(ping); });
}

void FrameTestClient::pauseReading()
{
    m_isPaused = true;
    // The flag alone would let Qt go on buffering without limit. With a cap, Qt stops reading from
    // the system once the buffer is full, and further data backs up towards the server.
    m_socket->setReadBufferSize(64 * 1024);
}

void FrameTestClient::resumeReading()
{
    m_isPaused = false;
    m_socket->setReadBufferSize(0);
    // Bytes that arrived during the pause may not raise readyRead again, so they are fetched here,
    // after the flag is cleared.
    collect();
}

void FrameTestClient::disconnectFromServer()
{
    // Unlike the abort in the destructor, this lets queued bytes go out before closing.
    m_socket->disconnectFromHost();
}

void FrameTestClient::collect()
{
    if (m_isPaused)
        return;
    m_buffer += m_socket->readAll();
    for (;;) {
        // One read may bring several frames or part of one. After one and a half frames, the first
        // becomes a message and the loop ends on a null frame, with the rest waiting in the buffer
        // for the next read.
        const DataFrame frame = DataFrame::readFrom(&m_buffer, 64 * 1024 * 1024);
        if (frame.isNull())
            return;
        client_server_protocol::NetworkMessage *message
            = client_server_protocol::NetworkMessage::createFromByteArray(frame.data());
        EXPECT_NE(message, nullptr) << "the server sent a frame that does not decode";
        // The decoded message is owned here: it is either deleted as a keep-alive answer or handed
        // to a shared pointer.
        if (message != nullptr && isKeepAliveAnswer(*message))
            delete message;
        else if (message != nullptr)
            m_received.append(QSharedPointer<client_server_protocol::NetworkMessage>(message));
    }
}

} // namespace processor_test
