#pragma once

#include "TcpOutputGate.h"
#include "TransactionOutcome.h"

#include "core/NetworkMessage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QtGlobal>

#include <functional>

class Engine;
class TcpConnection;
class TcpConnectionPool;

// What a client is told is stored: every message to a frame-protocol client passes here, and
// while the engine has an open transaction it is held, per connection and in order, until
// that transaction's COMMIT has returned. A message sent with no open transaction goes out at
// once, behind whatever is still held for its connection.
//
// When the transaction is rolled back instead, nothing held may claim success: a held
// response without error is replaced by the error response of its request (code 1, "The
// change could not be stored."), where its type has one; held events and responses that
// cannot carry an error are dropped, and a connection that lost one is closed once its other
// messages are out, so that its client reconnects and synchronises again.
//
// What is held counts into the connection's output limit (TcpConnectionSettings::
// maxPendingOutputSize) together with what its worker has not written yet; a message that
// would pass it drops what is held and closes the connection, as the worker does with its
// own output. A message sent to many connections is held once, shared by all of them, and
// its size comes from its one encoding; each connection counts it in full. The same bytes
// count in the pool's output ledger (TcpConnection::setOutputHeldForRelease), for the
// connection's peer, account and the server. Main thread only.
// Installs itself on the pool and removes itself when it goes.
class CommitReleaseGate : public QObject, public TcpOutputGate
{
    Q_OBJECT

public:
    // The text of the error response that replaces a success of a lost change.
    static const QString &notStoredErrorText();

    // Without an engine nothing is held.
    CommitReleaseGate(Engine *engine, TcpConnectionPool *pool, QObject *parent = nullptr);
    ~CommitReleaseGate() override;

    void send(TcpConnection *connection, TcpOutgoingMessagePointer message) override;

    // The same rule for answers that leave by another way than a frame connection (HTTP
    // replies, WebSocket frames): release runs at once with Committed while no transaction is
    // open, else with the outcome of the open transaction once it is known, after the frame
    // messages of that turn and in the order of the calls. A release whose context object
    // has gone by then is dropped.
    void releaseAfterCommit(QObject *context, std::function<void(TransactionOutcome)> release);
    // Releases waiting for the outcome of the open transaction.
    int heldReleaseCount() const { return int(m_heldReleases.size()); }

    // Messages and bytes held for a connection (all connections for null).
    int heldMessageCount(const TcpConnection *connection = nullptr) const;
    qint64 heldBytes(const TcpConnection *connection = nullptr) const;

private slots:
    void onTransactionOutcome(TransactionOutcome outcome);
    void onConnectionIsAboutToBeDestroyed(TcpConnection *connection);

private:
    struct HeldMessage
    {
        TcpOutgoingMessagePointer message;
        qint64 bytes = 0;
    };
    struct HeldOutput
    {
        // Guards against a connection that went without telling (the pool's destruction).
        QPointer<TcpConnection> connection;
        QList<HeldMessage> messages;
        qint64 bytes = 0;
    };
    struct HeldRelease
    {
        QPointer<QObject> context;
        std::function<void(TransactionOutcome)> release;
    };
    struct RollbackCounts
    {
        int replacedResponses = 0;
        int keptErrorResponses = 0;
        int droppedMessages = 0;
        int closedConnections = 0;
    };

    HeldOutput *heldOutputOf(TcpConnection *connection);
    void hold(TcpConnection *connection, TcpOutgoingMessagePointer message);
    void releaseAll();
    void withdrawAll();
    void withdraw(HeldOutput &output, RollbackCounts *counts);
    void runHeldReleases(TransactionOutcome outcome);

    Engine *m_engine = nullptr;
    QPointer<TcpConnectionPool> m_pool;
    QHash<TcpConnection *, HeldOutput> m_heldOutputs;
    QList<HeldRelease> m_heldReleases;
};
