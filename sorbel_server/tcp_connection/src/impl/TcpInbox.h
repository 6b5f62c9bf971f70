#pragma once

#include "core/NetworkMessage.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

#include <deque>

class QTimer;
class TcpConnection;

namespace tcp_connection_impl {

// Hands what the connections' workers bring to the main thread (decoded messages, and the
// end of a connection) to their connections, in the order it came. While the thread keeps up,
// each is handed on at once. Once handing on has taken a slice of the thread's time without
// the event loop coming round (a burst of logins from thousands of clients after a restart),
// the rest waits and goes on a slice at a time, each after one turn of the event loop, so
// that timers and other work never wait behind the whole burst.
//
// Main thread only; owned by the connection pool.
class TcpInbox : public QObject
{
    Q_OBJECT

public:
    // The time handing on may take before the event loop gets a turn.
    static constexpr qint64 SliceMillis = 10;

    explicit TcpInbox(QObject *parent = nullptr);
    ~TcpInbox() override;

    void postMessage(
        TcpConnection *connection, QSharedPointer<client_server_protocol::NetworkMessage> message);
    void postDisconnect(TcpConnection *connection);
    // Entries waiting for the next slice.
    qsizetype waitingCount() const { return qsizetype(m_entries.size()); }

private:
    struct Entry
    {
        QPointer<TcpConnection> connection;
        // Null for the end of the connection.
        QSharedPointer<client_server_protocol::NetworkMessage> message;
    };

    void post(Entry entry);
    void deliver(Entry entry);
    void drain();
    bool isSliceSpent() const;
    void startSlice();

    std::deque<Entry> m_entries;
    QTimer *m_drainTimer = nullptr;
    QElapsedTimer m_slice;
    // Deliveries under way (a delivery may run a nested event loop).
    int m_deliveryDepth = 0;
};

} // namespace tcp_connection_impl
