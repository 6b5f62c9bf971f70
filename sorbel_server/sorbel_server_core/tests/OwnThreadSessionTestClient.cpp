/*
 * Connects to the server over TLS from a thread of its own and passes what it receives to the
 * test's thread. The constructor listens for the pool's new connection, starts the thread and
 * queues the connect there; from then on the socket's signals drive everything. Frames are cut and
 * decoded on the client's thread, then queued to the test's thread, which alone touches the list
 * of messages. State crosses the threads as an atomic and the close reason under a mutex.
 * Destruction needs the client's event loop still running, for the socket is deleted there.
 */
#include "OwnThreadSessionTestClient.h"

#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "diagnostics/TcpPingRequest.h"
#include "serialization/DataFrame.h"

#include <QSslSocket>

#include <algorithm>

#include <gtest/gtest.h>

namespace user_session_test {

OwnThreadSessionTestClient::OwnThreadSessionTestClient(SorbelServer *server)
    : m_clientContext(std::make_unique<QObject>())
    , m_testContext(std::make_unique<QObject>())
{
    TcpConnectionPool *connectionPool = server->tcpConnectionPool();
    // The first connection the server makes after this is the client's: no other client
    // connects meanwhile in the tests that use it.
    QObject::connect(connectionPool, &TcpConnectionPool::connectionCreated, m_testContext.get(),
        [this](TcpConnection *connection) {
            // Further connections are ignored while the first one lives; the pointer turns null by
            // itself when the connection is destroyed.
            if (m_connection.isNull())
                m_connection = connection;
        });
    m_thread.setObjectName(QStringLiteral("OwnThreadSessionTestClient"));
    m_clientContext->moveToThread(&m_thread);
    m_thread.start();
    const quint16 port = server->listeningHostPort().port();
    // Queued, so that start() runs on the client's thread once its loop is up: the socket must be
    // created on the thread of its parent.
    QMetaObject::invokeMethod(
        m_clientContext.get(), [this, port] { start(port); }, Qt::QueuedConnection);
}

OwnThreadSessionTestClient::~OwnThreadSessionTestClient()
{
    // The socket goes on its own thread, with what it still holds.
    QMetaObject::invokeMethod(
        m_clientContext.get(),
        [this] {
            delete m_socket;
            m_socket = nullptr;
        },
        Qt::BlockingQueuedConnection);
    // Only after the blocking call: a loop that had already quit would leave that call waiting
    // forever. The wait lets the thread end before its QThread is destroyed.
    m_thread.quit();
    m_thread.wait();
}

QString OwnThreadSessionTestClient::closeReason() const
{
    const QMutexLocker locker(&m_closeReasonMutex);
    return m_closeReason;
}

qint64 OwnThreadSessionTestClient::progress() const
{
    // The state is 0 to 2, so a factor of 3 keeps each pair of state and count distinct: encrypted
    // with two messages gives 1 + 6 = 7, closed with two gives 8.
    return qint64(m_state.load()) + 3 * m_received.size();
}

int OwnThreadSessionTestClient::countOf(client_server_protocol::NetworkMessageType type) const
{
    return int(std::count_if(m_received.begin(), m_received.end(),
        [type](const auto &message) { return message->type() == type; }));
}

void OwnThreadSessionTestClient::start(quint16 port)
{
    m_socket = new QSslSocket(m_clientContext.get());
    m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    QObject::connect(m_socket, &QSslSocket::encrypted, m_socket, [this] {
        m_state = State::Encrypted;
        // The frame signature makes the listener hand the socket to the connection pool.
        m_socket->write(
            DataFrame(client_server_protocol::TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray());
    });
    QObject::connect(m_socket, &QSslSocket::readyRead, m_socket, [this] { collect(); });
    QObject::connect(m_socket, &QAbstractSocket::errorOccurred, m_socket,
        [this](QAbstractSocket::SocketError) { close(m_socket->errorString()); });
    QObject::connect(m_socket, &QAbstractSocket::disconnected, m_socket,
        [this] { close(QStringLiteral("disconnected")); });
    m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
}

void OwnThreadSessionTestClient::collect()
{
    m_buffer += m_socket->readAll();
    for (;;) {
        // One read can bring several frames, so they are taken until none is left.
        const DataFrame frame = DataFrame::readFrom(&m_buffer, 64 * 1024 * 1024);
        if (frame.isNull())
            return;
        const QSharedPointer<client_server_protocol::NetworkMessage> message(
            client_server_protocol::NetworkMessage::createFromByteArray(frame.data()));
        // Collected on the test's thread, in the order they came.
        QMetaObject::invokeMethod(
            m_testContext.get(),
            [this, message] {
                // Runs on the test's thread, so the list needs no lock; calls still queued when
                // the client goes are dropped with their context object.
                EXPECT_FALSE(message.isNull()) << "the server sent a frame that does not decode";
                if (!message.isNull())
                    m_received.append(message);
            },
            Qt::QueuedConnection);
    }
}

void OwnThreadSessionTestClient::close(const QString &reason)
{
    {
        const QMutexLocker locker(&m_closeReasonMutex);
        // The first reason stays: an error is often followed by a disconnect, whose plain text
        // would otherwise replace it.
        if (m_closeReason.isEmpty())
            m_closeReason = reason;
    }
    // Set after the reason, so whoever sees Closed can already read why.
    m_state = State::Closed;
}

} // namespace user_session_test
