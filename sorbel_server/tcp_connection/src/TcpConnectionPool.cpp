/*
 * Owns the server's client connections and what they share: settings, memory budget, output
 * ledger, inbox and worker threads. A socket becomes a child connection that is indexed by
 * connection id at once and by user session id when its session is set. Messages and session
 * changes are passed on as the pool's own signals. A disconnect schedules the connection's
 * deletion, and its destructor's signal takes it out of both indexes.
 */
#include "TcpConnectionPool.h"

#include "TcpConnection.h"
#include "TcpOutputGate.h"
#include "core/NetworkMessage.h"
#include "impl/TcpInbox.h"
#include "impl/TcpMemoryBudget.h"
#include "impl/TcpOutputLedger.h"
#include "impl/TcpSocketWorkerThreadSet.h"

#include <QTcpSocket>
#include <QThread>

TcpConnectionPool::TcpConnectionPool(QObject *parent)
    : TcpConnectionPool(TcpConnectionSettings(), parent)
{ }

TcpConnectionPool::TcpConnectionPool(const TcpConnectionSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::make_shared<const TcpConnectionSettings>(settings))
    , m_memoryBudget(std::make_shared<tcp_connection_impl::TcpMemoryBudget>(settings.processMemoryBudget))
    , m_outputLedger(std::make_shared<tcp_connection_impl::TcpOutputLedger>(
          tcp_connection_impl::TcpOutputLedger::Bounds {settings.maxPeerPendingOutputSize,
              settings.maxAccountPendingOutputSize, settings.maxServerPendingOutputSize,
              settings.reservedOutputPerMessage, settings.maxPendingOutputSize}))
{
    // The workers' decoded messages cross threads in a queued signal, which has to copy an
    // argument of this type.
    qRegisterMetaType<QSharedPointer<client_server_protocol::NetworkMessage>>();
}

TcpConnectionPool::~TcpConnectionPool()
{
    // Nobody is told: the connections go without signals, then the threads end, deleting
    // the workers that the connections handed to them.
    const QList<TcpConnection *> connections = findChildren<TcpConnection *>(Qt::FindDirectChildrenOnly);
    for (TcpConnection *connection : connections) {
        // Without this, the connection's destructor would call back into the pool, which would
        // emit its own signals while being destroyed.
        QObject::disconnect(connection, nullptr, this, nullptr);
        delete connection;
    }
    m_connectionsById.clear();
    m_connectionsByUserSessionId.clear();
    // Has to follow the deletions: each connection's destructor posts its worker's deletion, which
    // the worker's thread still has to carry out.
    m_workerThreads.reset();
}

void TcpConnectionPool::createConnection(QTcpSocket *socket)
{
    if (socket == nullptr) {
        return;
    }
    // Threads and inbox are made with the first connection, so a pool that never gets one starts
    // no threads.
    if (!m_workerThreads) {
        m_workerThreads
            = std::make_unique<tcp_connection_impl::TcpSocketWorkerThreadSet>(m_settings->workerThreadCount);
    }
    if (m_inbox == nullptr) {
        m_inbox = new tcp_connection_impl::TcpInbox(this);
    }
    auto *connection = new TcpConnection(
        socket, m_workerThreads.get(), m_settings, m_memoryBudget, m_outputLedger, this, m_inbox);
    // Gate, index entry and signal connections are all in place before connectionCreated, so its
    // receivers can already send to the connection or look it up.
    connection->setOutputGate(m_outputGate);
    m_connectionsById.insert(connection->connectionIdText(), connection);
    connect(connection, &TcpConnection::networkMessage, this, &TcpConnectionPool::networkMessage);
    // Deferred deletion keeps the connection alive for the other receivers of the same signal.
    connect(connection, &TcpConnection::disconnectedFromHost, connection, &QObject::deleteLater);
    connect(connection, &TcpConnection::userSessionIdSet, this, &TcpConnectionPool::onUserSessionIdSet);
    connect(connection, &TcpConnection::isAboutToBeDestroyed, this,
        &TcpConnectionPool::onConnectionIsAboutToBeDestroyed);
    emit connectionCreated(connection);
}

void TcpConnectionPool::setOutputGate(TcpOutputGate *outputGate)
{
    // Remembered for connections made later; the loop updates those that already exist.
    m_outputGate = outputGate;
    for (TcpConnection *connection : std::as_const(m_connectionsById)) {
        connection->setOutputGate(outputGate);
    }
}

TcpConnection *TcpConnectionPool::connectionByConnectionId(const QString &connectionId) const
{
    return m_connectionsById.value(connectionId, nullptr);
}

TcpConnectionList TcpConnectionPool::connectionsByUserSessionId(const QByteArray &userSessionId) const
{
    return TcpConnectionList(m_connectionsByUserSessionId.values(userSessionId));
}

qint64 TcpConnectionPool::memoryCharged() const
{
    return m_memoryBudget->charged();
}

qint64 TcpConnectionPool::peakMemoryCharged() const
{
    return m_memoryBudget->peakCharged();
}

QList<QThread *> TcpConnectionPool::workerThreads() const
{
    return m_workerThreads ? m_workerThreads->threads() : QList<QThread *>();
}

void TcpConnectionPool::onUserSessionIdSet(TcpConnection *signalSender)
{
    // Indexed before the signal, so its receivers already find the connection by session. A
    // connection accepts a session id only once, so it is entered here once.
    m_connectionsByUserSessionId.insert(signalSender->userSessionId(), signalSender);
    emit userSessionIdSet(signalSender);
}

void TcpConnectionPool::onConnectionIsAboutToBeDestroyed(TcpConnection *connection)
{
    // Sent from the connection's destructor while its members still exist and before the indexes
    // change, so receivers can still look it up.
    emit connectionIsAboutToBeDestroyed(connection);
    m_connectionsById.remove(connection->connectionIdText());
    // Removes this pair only: with two connections on one session, the other stays indexed.
    m_connectionsByUserSessionId.remove(connection->userSessionId(), connection);
    emit connectionDestroyed();
}
