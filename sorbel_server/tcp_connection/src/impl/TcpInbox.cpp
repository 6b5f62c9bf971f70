/*
 * Delivers a posted entry on the spot while nothing waits, no delivery is running and the slice
 * has time left; otherwise queues it for a zero-interval timer. Both posting methods meet in post,
 * where a null message marks a disconnect. Direct deliveries and drain share one slice clock,
 * restarted before the event loop blocks and at each drain.
 */
#include "impl/TcpInbox.h"

#include "TcpConnection.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

namespace tcp_connection_impl {

TcpInbox::TcpInbox(QObject *parent)
    : QObject(parent)
{
    m_drainTimer = new QTimer(this);
    m_drainTimer->setSingleShot(true);
    m_drainTimer->setInterval(0);
    connect(m_drainTimer, &QTimer::timeout, this, &TcpInbox::drain);
    // The loop is about to wait: it has come round, and a new slice begins.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TcpInbox::startSlice);
    }
    startSlice();
}

TcpInbox::~TcpInbox() = default;

void TcpInbox::postMessage(
    TcpConnection *connection, QSharedPointer<client_server_protocol::NetworkMessage> message)
{
    // A null message would be delivered as a disconnect.
    if (message.isNull()) {
        return;
    }
    post(Entry {connection, std::move(message)});
}

void TcpInbox::postDisconnect(TcpConnection *connection)
{
    post(Entry {connection, {}});
}

void TcpInbox::post(Entry entry)
{
    // An entry posted during a delivery is queued too, so deliveries don't nest through here.
    if (m_entries.empty() && m_deliveryDepth == 0 && !isSliceSpent()) {
        deliver(std::move(entry));
        return;
    }
    m_entries.push_back(std::move(entry));
    if (!m_drainTimer->isActive()) {
        m_drainTimer->start();
    }
}

void TcpInbox::deliver(Entry entry)
{
    // Null once the connection was destroyed while its entry waited; the entry is dropped.
    TcpConnection *connection = entry.connection.data();
    if (connection == nullptr) {
        return;
    }
    ++m_deliveryDepth;
    if (entry.message.isNull()) {
        connection->deliverDisconnect();
    } else {
        connection->deliverMessage(*entry.message);
    }
    --m_deliveryDepth;
}

void TcpInbox::drain()
{
    startSlice();
    while (!m_entries.empty()) {
        // Taken off the queue before delivery, since a nested event loop may run drain again on
        // the same queue.
        Entry entry = std::move(m_entries.front());
        m_entries.pop_front();
        deliver(std::move(entry));
        if (!m_entries.empty() && isSliceSpent()) {
            m_drainTimer->start();
            return;
        }
    }
}

bool TcpInbox::isSliceSpent() const
{
    return m_slice.elapsed() >= SliceMillis;
}

void TcpInbox::startSlice()
{
    m_slice.start();
}

} // namespace tcp_connection_impl
