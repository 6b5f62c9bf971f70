#include "TcpConnection.h"

#include "TcpOutputBatch.h"
#include "TcpOutputGate.h"
#include "core/NetworkMessage.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "impl/TcpAnswerReservation.h"
#include "impl/TcpInbox.h"
#include "impl/TcpMemoryBudget.h"
#include "impl/TcpOutputHolding.h"
#include "impl/TcpOutputMailbox.h"
#include "impl/TcpSocketWorker.h"
#include "impl/TcpSocketWorkerThread.h"
#include "impl/TcpSocketWorkerThreadSet.h"
#include "prime/RandomUtil.h"

#include <QDebug>
#include <QTcpSocket>
#include <QThread>

using tcp_connection_impl::TcpSocketWorker;

namespace {

// What a connection shares with its worker (and with the answers being built for it), made in
// one piece: most connections are idle, and each allocation of theirs counts.
struct TcpConnectionSharedState
{
    TcpConnectionSharedState(
        std::shared_ptr<tcp_connection_impl::TcpOutputLedger> outputLedger, const PeerKey &peer)
        : outputHolding(std::move(outputLedger), peer)
    { }

    TcpConnectionStatistics statistics;
    tcp_connection_impl::TcpOutputHolding outputHolding;
};

} // namespace

TcpConnection::TcpConnection(QTcpSocket *socket, tcp_connection_impl::TcpSocketWorkerThreadSet *workerThreads,
    std::shared_ptr<const TcpConnectionSettings> settings,
    std::shared_ptr<tcp_connection_impl::TcpMemoryBudget> processMemoryBudget,
    std::shared_ptr<tcp_connection_impl::TcpOutputLedger> outputLedger, QObject *parent,
    tcp_connection_impl::TcpInbox *inbox)
    : QObject(parent)
    , m_connectionId(RandomUtil::randomBytes(16))
    , m_inbox(inbox)
{
    const auto shared
        = std::make_shared<TcpConnectionSharedState>(std::move(outputLedger), PeerKey(socket->peerAddress()));
    m_statistics = std::shared_ptr<TcpConnectionStatistics>(shared, &shared->statistics);
    m_outputHolding = std::shared_ptr<tcp_connection_impl::TcpOutputHolding>(shared, &shared->outputHolding);
    m_worker = new TcpSocketWorker(
        socket, std::move(settings), std::move(processMemoryBudget), m_statistics, m_outputHolding);
    m_memoryBudget = m_worker->connectionMemoryBudget();
    m_peerAddress = socket->peerAddress();

    // Connected before the move, so they are in place whatever the worker does first.
    connect(m_worker, &TcpSocketWorker::networkMessageCreated, this, &TcpConnection::onNetworkMessageCreated);
    connect(m_worker, &TcpSocketWorker::disconnectedFromHost, this, &TcpConnection::onDisconnectedFromHost);

    // The socket may be handed over from inside one of its own signals (a listener that takes
    // it as its handshake ends, while its TLS layer is still at work further up this thread's
    // stack): it moves at the next turn of the event loop, once that call has returned, so the
    // two threads never work on it at the same time. What is sent meanwhile waits here and
    // follows it in order.
    tcp_connection_impl::TcpSocketWorkerThread *workerThread = workerThreads->randomThread();
    QMetaObject::invokeMethod(
        this, [this, workerThread] { moveWorkerToItsThread(workerThread); }, Qt::QueuedConnection);
    qDebug() << "TcpConnection created";
}

TcpConnection::~TcpConnection()
{
    emit isAboutToBeDestroyed(this);
    if (m_outputMailbox == nullptr) {
        handOutputBeforeMoveToWorker();
    }
    // What a batch collected for the worker reaches its thread before the deletion does.
    if (TcpOutputBatch::isOpen()) {
        TcpOutputBatch::handOver();
    }
    // Destroyed on its own thread, and the socket with it.
    m_worker->deleteLater();
    qDebug() << "TcpConnection destroyed";
}

QString TcpConnection::connectionIdText(const QByteArray &connectionId)
{
    return QString::fromLatin1(connectionId.toHex());
}

void TcpConnection::setClientProtocolVersion(qint32 clientProtocolVersion)
{
    m_clientProtocolVersion = clientProtocolVersion;
}

void TcpConnection::setUserSessionId(const QByteArray &userSessionId)
{
    if (userSessionId.isEmpty()) {
        qCritical() << "The userSessionId is empty.";
        return;
    }
    if (userSessionId == m_userSessionId) {
        qCritical() << "The userSessionId is already set to this value.";
        return;
    }
    if (!m_userSessionId.isEmpty()) {
        qCritical() << "Attempt to change an already set m_userSessionId.";
        return;
    }
    m_userSessionId = userSessionId;
    emit userSessionIdSet(this);
}

void TcpConnection::setOutputAccount(const QString &account)
{
    m_outputHolding->setAccount(account);
}

void TcpConnection::setOutputHeldForRelease(qint64 bytes)
{
    m_outputHolding->report(tcp_connection_impl::TcpOutputHolding::Part::HeldForRelease, bytes);
}

qint64 TcpConnection::outputHeld() const
{
    return m_outputHolding->held();
}

std::unique_ptr<TcpAnswerBuild> TcpConnection::startAnswerBuild() const
{
    return std::make_unique<TcpAnswerBuild>(m_outputHolding);
}

QThread *TcpConnection::workerThread() const
{
    return m_worker->thread();
}

qint64 TcpConnection::memoryCharged() const
{
    return m_memoryBudget->charged();
}

void TcpConnection::moveWorkerToItsThread(tcp_connection_impl::TcpSocketWorkerThread *workerThread)
{
    m_worker->moveToThread(workerThread);
    QMetaObject::invokeMethod(m_worker, &TcpSocketWorker::start, Qt::QueuedConnection);
    m_outputMailbox = workerThread->outputMailbox();
    for (TcpOutgoingMessagePointer &message : m_outputBeforeMove) {
        if (message) {
            m_outputMailbox->postSend(m_worker, std::move(message));
        } else {
            m_outputMailbox->postCloseAfterPendingOutput(m_worker);
        }
    }
    m_outputBeforeMove = {};
}

void TcpConnection::handOutputBeforeMoveToWorker()
{
    // Removed in the turn it was made: its worker never went to its thread and is still on this
    // one, with the socket. What was sent to the connection goes to it here, in order (a close
    // request as well), and the worker writes it to its socket before it goes (at the next turn),
    // as a worker that ends with output written in its last turn does.
    for (TcpOutgoingMessagePointer &message : m_outputBeforeMove) {
        if (message) {
            m_worker->send(message);
        } else {
            m_worker->closeAfterPendingOutput();
        }
    }
    m_outputBeforeMove = {};
}

void TcpConnection::sendToClient(const client_server_protocol::NetworkMessage &networkMessage)
{
    send(TcpOutgoingMessage::copyOf(networkMessage));
}

void TcpConnection::sendToClientWithDeletion(client_server_protocol::NetworkMessage *networkMessage)
{
    send(TcpOutgoingMessage::create(
        QSharedPointer<const client_server_protocol::NetworkMessage>(networkMessage)));
}

void TcpConnection::send(TcpOutgoingMessagePointer message)
{
    if (!message) {
        return;
    }
    if (tcp_connection_impl::TcpAnswerReservation::answersAccountBinding(message->message().type())) {
        // A login is answered before its connection is bound to the session it made, in the
        // same turn: what waited for it is judged once that turn is over, against the account
        // it brought, if any.
        QMetaObject::invokeMethod(
            this, [holding = m_outputHolding] { holding->loginAnswered(); }, Qt::QueuedConnection);
    }
    if (m_outputGate != nullptr) {
        m_outputGate->send(this, std::move(message));
        return;
    }
    sendNow(std::move(message));
}

void TcpConnection::sendNow(TcpOutgoingMessagePointer message)
{
    if (!message) {
        return;
    }
    // Until the worker takes it, the message is on its way: the connection does not hold
    // nothing.
    m_statistics->queuedOutputMessages.fetch_add(1, std::memory_order_relaxed);
    m_outputHolding->outputQueued();
    if (m_outputMailbox == nullptr) {
        m_outputBeforeMove.push_back(std::move(message));
        return;
    }
    m_outputMailbox->postSend(m_worker, std::move(message));
}

void TcpConnection::closeAfterPendingOutput()
{
    if (m_outputMailbox == nullptr) {
        m_outputBeforeMove.push_back(nullptr);
        return;
    }
    m_outputMailbox->postCloseAfterPendingOutput(m_worker);
}

void TcpConnection::onNetworkMessageCreated(
    QSharedPointer<client_server_protocol::NetworkMessage> networkMessage)
{
    if (!m_inbox.isNull()) {
        m_inbox->postMessage(this, std::move(networkMessage));
        return;
    }
    deliverMessage(*networkMessage);
}

void TcpConnection::onDisconnectedFromHost()
{
    if (!m_inbox.isNull()) {
        m_inbox->postDisconnect(this);
        return;
    }
    deliverDisconnect();
}

void TcpConnection::deliverMessage(const client_server_protocol::NetworkMessage &networkMessage)
{
    using client_server_protocol::NetworkMessageType;
    if (networkMessage.type() == NetworkMessageType::HandshakeRequest) {
        // The worker decided the same when the handshake passed it, before its answer left.
        const auto &handshake = static_cast<const client_server_protocol::HandshakeRequest &>(networkMessage);
        m_compression = handshake.isNetworkMessageTypeSupportedByClient(
                            NetworkMessageType::NetworkMessageWithCompressedArgsDataMark)
            ? TcpOutgoingMessage::Compression::Allowed
            : TcpOutgoingMessage::Compression::NotAllowed;
    }
    emit this->networkMessage(networkMessage, this);
}

void TcpConnection::deliverDisconnect()
{
    emit disconnectedFromHost(this);
}
