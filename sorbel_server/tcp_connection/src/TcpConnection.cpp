#include "TcpConnection.h"

#include "TcpOutputGate.h"
#include "core/NetworkMessage.h"
#include "impl/TcpMemoryBudget.h"
#include "impl/TcpSocketWorker.h"
#include "impl/TcpSocketWorkerThreadSet.h"
#include "prime/RandomUtil.h"

#include <QDebug>
#include <QTcpSocket>
#include <QThread>

using tcp_connection_impl::TcpSocketWorker;

TcpConnection::TcpConnection(QTcpSocket *socket, tcp_connection_impl::TcpSocketWorkerThreadSet *workerThreads,
    const TcpConnectionSettings &settings,
    std::shared_ptr<tcp_connection_impl::TcpMemoryBudget> processMemoryBudget, QObject *parent)
    : QObject(parent)
    , m_connectionId(RandomUtil::randomBytes(16))
    , m_statistics(std::make_shared<TcpConnectionStatistics>())
{
    m_worker = new TcpSocketWorker(socket, settings, std::move(processMemoryBudget), m_statistics);
    m_memoryBudget = m_worker->connectionMemoryBudget();
    m_peerAddress = socket->peerAddress();

    // Connected before the move, so they are in place whatever the worker does first.
    connect(this, &TcpConnection::sendToClientWithDeletionRequested, m_worker,
        &TcpSocketWorker::sendToClientWithDeletion, Qt::QueuedConnection);
    connect(m_worker, &TcpSocketWorker::networkMessageCreated, this, &TcpConnection::onNetworkMessageCreated);
    connect(m_worker, &TcpSocketWorker::disconnectedFromHost, this, &TcpConnection::onDisconnectedFromHost);
    connect(this, &TcpConnection::closeAfterPendingOutputRequested, m_worker,
        &TcpSocketWorker::closeAfterPendingOutput, Qt::QueuedConnection);

    // The socket may be handed over from inside one of its own signals (a listener that takes
    // it as its handshake ends, while its TLS layer is still at work further up this thread's
    // stack): it moves at the next turn of the event loop, once that call has returned, so the
    // two threads never work on it at the same time. What is sent meanwhile waits in the
    // worker's queue and moves with it.
    QThread *workerThread = workerThreads->randomThread();
    QMetaObject::invokeMethod(
        this,
        [worker = m_worker, workerThread] {
            worker->moveToThread(workerThread);
            QMetaObject::invokeMethod(worker, &TcpSocketWorker::start, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    qDebug() << "TcpConnection created";
}

TcpConnection::~TcpConnection()
{
    emit isAboutToBeDestroyed(this);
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

QThread *TcpConnection::workerThread() const
{
    return m_worker->thread();
}

qint64 TcpConnection::memoryCharged() const
{
    return m_memoryBudget->charged();
}

void TcpConnection::sendToClient(const client_server_protocol::NetworkMessage &networkMessage)
{
    client_server_protocol::NetworkMessage *copy = networkMessage.clone();
    if (copy == nullptr) {
        return;
    }
    send(QSharedPointer<client_server_protocol::NetworkMessage>(copy));
}

void TcpConnection::sendToClientWithDeletion(client_server_protocol::NetworkMessage *networkMessage)
{
    if (networkMessage == nullptr) {
        return;
    }
    send(QSharedPointer<client_server_protocol::NetworkMessage>(networkMessage));
}

void TcpConnection::send(QSharedPointer<client_server_protocol::NetworkMessage> networkMessage)
{
    if (m_outputGate != nullptr) {
        m_outputGate->send(this, std::move(networkMessage));
        return;
    }
    sendNow(std::move(networkMessage));
}

void TcpConnection::sendNow(QSharedPointer<client_server_protocol::NetworkMessage> networkMessage)
{
    emit sendToClientWithDeletionRequested(std::move(networkMessage));
}

void TcpConnection::closeAfterPendingOutput()
{
    emit closeAfterPendingOutputRequested();
}

void TcpConnection::onNetworkMessageCreated(
    QSharedPointer<client_server_protocol::NetworkMessage> networkMessage)
{
    emit this->networkMessage(*networkMessage, this);
}

void TcpConnection::onDisconnectedFromHost()
{
    emit disconnectedFromHost(this);
}
