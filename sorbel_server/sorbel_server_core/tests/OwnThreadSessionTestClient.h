#pragma once

#include "core/NetworkMessage.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class QObject;
class QSslSocket;
class SorbelServer;
class TcpConnection;

namespace user_session_test {

// A frame-protocol client over TLS on loopback whose socket lives on a thread of its own: its
// TLS handshake, its first frame and its reads go on while the test's thread, which is the
// server's main thread, is held by long work (a restore, a large page). A client on that thread
// would make its handshake only between the server's turns, and a turn long enough makes it miss
// the server's time limit for detection, as no real client does.
//
// It starts connecting when made and does not wait: the test's own wait watches state() (and
// whatever it waits for) with the event loop running. What the server sends is decoded on the
// client's thread and collected on the test's thread, in order, as the event loop runs.
class OwnThreadSessionTestClient
{
public:
    enum class State { Connecting, Encrypted, Closed };

    explicit OwnThreadSessionTestClient(SorbelServer *server);
    ~OwnThreadSessionTestClient();

    State state() const { return m_state.load(); }
    // Why the connection closed (the socket's error text), once it has.
    QString closeReason() const;
    // A number that changes whenever the client moves on (a state reached, a message
    // collected): progress for the test's waits.
    qint64 progress() const;
    // The server's connection of the client, once the server has made it; null before and once
    // the server has destroyed it.
    TcpConnection *connection() const { return m_connection; }
    // The messages of the type collected so far.
    int countOf(client_server_protocol::NetworkMessageType type) const;

private:
    // On the client's thread.
    void start(quint16 port);
    void collect();
    void close(const QString &reason);

    QThread m_thread;
    // Lives on the client's thread; the socket is its child.
    std::unique_ptr<QObject> m_clientContext;
    // The client's thread's alone.
    QSslSocket *m_socket = nullptr;
    QByteArray m_buffer;
    // Lives on the test's thread: collected messages are handed to it.
    std::unique_ptr<QObject> m_testContext;
    std::atomic<State> m_state {State::Connecting};
    mutable QMutex m_closeReasonMutex;
    QString m_closeReason;
    QPointer<TcpConnection> m_connection;
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> m_received;
};

} // namespace user_session_test
