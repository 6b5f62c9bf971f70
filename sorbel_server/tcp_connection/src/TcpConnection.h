#pragma once

#include "TcpAnswerBuild.h"
#include "TcpConnectionSettings.h"
#include "TcpConnectionStatistics.h"
#include "TcpOutgoingMessage.h"

#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <memory>
#include <vector>

class QTcpSocket;
class QThread;
class TcpOutputGate;

namespace tcp_connection_impl {
class TcpInbox;
class TcpMemoryBudget;
class TcpOutputHolding;
class TcpOutputLedger;
class TcpOutputMailbox;
class TcpSocketWorker;
class TcpSocketWorkerThread;
class TcpSocketWorkerThreadSet;
} // namespace tcp_connection_impl

// One frame-protocol client as the rest of the server sees it, on the main thread: its
// identity, protocol version and user session, the messages it sends (networkMessage) and
// the slots that send to it. The socket and all byte work live in the connection's socket
// worker on a worker thread. Output reaches the worker through its thread's mailbox, as shared
// outgoing messages (one object, encoded once, for all the recipients of a broadcast); the
// worker's decoded messages come back through a queued signal. Made by TcpConnectionPool;
// deletes itself (deleteLater) once its socket is disconnected.
class TcpConnection : public QObject
{
    Q_OBJECT

public:
    // Takes the socket over; its worker goes to one of the threads, chosen at random.
    // What the worker brings goes through the inbox, or straight to the signals without one.
    TcpConnection(QTcpSocket *socket, tcp_connection_impl::TcpSocketWorkerThreadSet *workerThreads,
        std::shared_ptr<const TcpConnectionSettings> settings,
        std::shared_ptr<tcp_connection_impl::TcpMemoryBudget> processMemoryBudget,
        std::shared_ptr<tcp_connection_impl::TcpOutputLedger> outputLedger, QObject *parent,
        tcp_connection_impl::TcpInbox *inbox = nullptr);
    ~TcpConnection() override;

    // 16 random bytes, made at construction.
    QByteArray connectionId() const { return m_connectionId; }
    // The id as request processing keeps it: the lower-case hexadecimal digits of its bytes.
    QString connectionIdText() const { return connectionIdText(m_connectionId); }
    static QString connectionIdText(const QByteArray &connectionId);

    // -1 until the client's handshake.
    qint32 clientProtocolVersion() const { return m_clientProtocolVersion; }
    void setClientProtocolVersion(qint32 clientProtocolVersion);
    // The form in which the client takes messages, as its worker sends them: compressed from a
    // handshake that lists the compressed mark among the client's types, plain until then.
    TcpOutgoingMessage::Compression compression() const { return m_compression; }

    // Empty until login; set once.
    QByteArray userSessionId() const { return m_userSessionId; }
    void setUserSessionId(const QByteArray &userSessionId);

    QHostAddress peerAddress() const { return m_peerAddress; }
    // The socket worker thread that carries the connection's worker (from the event-loop turn
    // after the connection was made).
    QThread *workerThread() const;

    // Figures of the connection's worker (pending output, read pauses, traffic).
    const TcpConnectionStatistics &statistics() const { return *m_statistics; }
    // Memory charged for the connection's decoded messages that are not yet released.
    qint64 memoryCharged() const;

    // What the connection holds for its client (unwritten output, and what waits for a
    // COMMIT) counts for this account from now on as well as for its peer and the server
    // (see TcpConnectionSettings::maxAccountPendingOutputSize); empty for none.
    void setOutputAccount(const QString &account);
    // The bytes the output gate holds for the connection until a COMMIT.
    void setOutputHeldForRelease(qint64 bytes);
    // What the connection holds for its client, as the pool's output ledger counts it.
    qint64 outputHeld() const;
    // An answer page is about to be built away from the main thread: it counts as reserved in
    // the output ledger until the returned object goes (after the answer was sent).
    std::unique_ptr<TcpAnswerBuild> startAnswerBuild() const;

    // The gate every message to the client passes (null: none, messages go out at once); set
    // by the pool.
    void setOutputGate(TcpOutputGate *outputGate) { m_outputGate = outputGate; }
    // Sends a shared message, through the gate when there is one. Null sends nothing. The
    // answer to a login (or to the resumption of a session) lets what the client asked after
    // it go on once the current turn is over, judged against the account the login brought.
    void send(TcpOutgoingMessagePointer message);
    // Hands the message to the worker now, past the gate.
    void sendNow(TcpOutgoingMessagePointer message);
    // Closes the connection once what was handed to the worker is written (within the grace
    // time of an output overflow); later messages are dropped.
    void closeAfterPendingOutput();

public slots:
    // Sends a copy; the caller keeps its message.
    void sendToClient(const client_server_protocol::NetworkMessage &networkMessage);
    // Sends the message and takes it over.
    void sendToClientWithDeletion(client_server_protocol::NetworkMessage *networkMessage);

signals:
    // One decoded client message, on the main thread; it lives during the emission only.
    void networkMessage(
        const client_server_protocol::NetworkMessage &networkMessage, TcpConnection *signalSender);
    void userSessionIdSet(TcpConnection *signalSender);
    void disconnectedFromHost(TcpConnection *signalSender);
    void isAboutToBeDestroyed(TcpConnection *connection);

private slots:
    void onNetworkMessageCreated(QSharedPointer<client_server_protocol::NetworkMessage> networkMessage);
    void onDisconnectedFromHost();

private:
    friend class tcp_connection_impl::TcpInbox;

    // What the inbox hands on, in order.
    void deliverMessage(const client_server_protocol::NetworkMessage &networkMessage);
    void deliverDisconnect();

    // Runs at the first turn of the event loop after construction.
    void moveWorkerToItsThread(tcp_connection_impl::TcpSocketWorkerThread *workerThread);
    // When the connection goes before that turn: the worker, still on this thread, takes what
    // waited for the move.
    void handOutputBeforeMoveToWorker();

    QByteArray m_connectionId;
    qint32 m_clientProtocolVersion = -1;
    TcpOutgoingMessage::Compression m_compression = TcpOutgoingMessage::Compression::NotAllowed;
    QByteArray m_userSessionId;
    tcp_connection_impl::TcpSocketWorker *m_worker = nullptr;
    QHostAddress m_peerAddress;
    std::shared_ptr<TcpConnectionStatistics> m_statistics;
    std::shared_ptr<tcp_connection_impl::TcpMemoryBudget> m_memoryBudget;
    std::shared_ptr<tcp_connection_impl::TcpOutputHolding> m_outputHolding;
    TcpOutputGate *m_outputGate = nullptr;
    QPointer<tcp_connection_impl::TcpInbox> m_inbox;
    // Null until the worker is on its thread; what is sent before waits in m_outputBeforeMove
    // (a null entry asks to close).
    tcp_connection_impl::TcpOutputMailbox *m_outputMailbox = nullptr;
    std::vector<TcpOutgoingMessagePointer> m_outputBeforeMove;
};
