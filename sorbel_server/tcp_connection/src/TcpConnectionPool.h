#pragma once

#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionSettings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;
class QThread;

namespace tcp_connection_impl {
class TcpInbox;
class TcpMemoryBudget;
class TcpOutputLedger;
class TcpSocketWorkerThreadSet;
} // namespace tcp_connection_impl

// Makes a TcpConnection of every frame-protocol socket, indexes the connections by id and
// by user session id, forwards their messages and announces their creation and
// destruction. Owns the socket worker threads (made with the first connection, quit and
// joined when the pool goes) and the memory budget that all its connections share.
// Main thread only.
class TcpConnectionPool : public QObject
{
    Q_OBJECT

public:
    explicit TcpConnectionPool(QObject *parent = nullptr);
    TcpConnectionPool(const TcpConnectionSettings &settings, QObject *parent = nullptr);
    ~TcpConnectionPool() override;

    // Takes the socket (an encrypted QSslSocket, its frame still unread) over.
    void createConnection(QTcpSocket *socket);

    // Null when no live connection has that id (TcpConnection::connectionIdText).
    TcpConnection *connectionByConnectionId(const QString &connectionId) const;
    // Every connection bound to the session, the one bound last first.
    TcpConnectionList connectionsByUserSessionId(const QByteArray &userSessionId) const;
    // The connection bound last to the session (the first of connectionsByUserSessionId),
    // without making a list; null when there is none.
    TcpConnection *lastConnectionByUserSessionId(const QByteArray &userSessionId) const
    {
        return m_connectionsByUserSessionId.value(userSessionId, nullptr);
    }
    int connectionCount() const { return int(m_connectionsById.size()); }

    // The gate every message to a client of the pool passes, for the connections there are and
    // those to come; null to send at once. Not owned; whoever installs it removes it before it goes.
    void setOutputGate(TcpOutputGate *outputGate);
    TcpOutputGate *outputGate() const { return m_outputGate; }

    const TcpConnectionSettings &settings() const { return *m_settings; }
    // Memory charged for the decoded messages of all connections, now and at most.
    qint64 memoryCharged() const;
    qint64 peakMemoryCharged() const;
    // What the connections hold for their clients, per peer, per account and in total.
    const tcp_connection_impl::TcpOutputLedger &outputLedger() const { return *m_outputLedger; }
    // The socket worker threads; empty before the first connection.
    QList<QThread *> workerThreads() const;

signals:
    void connectionCreated(TcpConnection *connection);
    void userSessionIdSet(TcpConnection *connection);
    void connectionIsAboutToBeDestroyed(TcpConnection *connection);
    void connectionDestroyed();
    void networkMessage(
        const client_server_protocol::NetworkMessage &networkMessage, TcpConnection *signalSender);

private slots:
    void onUserSessionIdSet(TcpConnection *signalSender);
    void onConnectionIsAboutToBeDestroyed(TcpConnection *connection);

private:
    // One copy for the pool and all its connections' workers, which may outlive it.
    std::shared_ptr<const TcpConnectionSettings> m_settings;
    QHash<QString, TcpConnection *> m_connectionsById;
    QMultiHash<QByteArray, TcpConnection *> m_connectionsByUserSessionId;
    std::shared_ptr<tcp_connection_impl::TcpMemoryBudget> m_memoryBudget;
    std::shared_ptr<tcp_connection_impl::TcpOutputLedger> m_outputLedger;
    std::unique_ptr<tcp_connection_impl::TcpSocketWorkerThreadSet> m_workerThreads;
    // Child; made with the first connection.
    tcp_connection_impl::TcpInbox *m_inbox = nullptr;
    TcpOutputGate *m_outputGate = nullptr;
};
