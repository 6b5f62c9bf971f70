/*
 * Links this server to its control server over one connection. Payloads arriving on the connection
 * are decoded and emitted again as message objects, while outgoing messages are turned into bytes
 * and handed to the connection. A ping goes out on every connect and also on each timer tick. The
 * constructor wires the signals, so start() has to follow before the connection begins its work.
 */
#include "impl/SorbelServerControlExecutorImpl.h"

#include "impl/ClientConnection.h"
#include "impl/NetworkMessageProcessor.h"
#include "server_control_protocol/NetworkMessage.h"
#include "server_control_protocol/PingRequest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

#include <chrono>

namespace sorbel_server_control_executor_impl {

SorbelServerControlExecutorImpl::SorbelServerControlExecutorImpl(Engine *engine,
    const HostPort &controlServer, const HostPort &ownListenAddress,
    const SorbelServerControlExecutorSettings &settings, QObject *parent)
    : SorbelServerControlExecutor(parent)
    , m_engine(engine)
    , m_connection(std::make_unique<ClientConnection>(controlServer,
          ClientConnection::Timings {
              settings.reconnectionDelayUnitMilliseconds, settings.flushRetryMilliseconds},
          settings.pinnedCertificates))
    , m_ownListenAddress(ownListenAddress)
    , m_pingTimer(new QTimer(this))
    , m_processor(new NetworkMessageProcessor(this))
{
    connect(m_connection.get(), &ClientConnection::incomingMessage, this,
        &SorbelServerControlExecutorImpl::onIncomingMessage);
    connect(m_connection.get(), &ClientConnection::connectedToServer, this,
        &SorbelServerControlExecutorImpl::onConnectedToServer);
    connect(m_pingTimer, &QTimer::timeout, this, &SorbelServerControlExecutorImpl::sendPingRequestToServer);
    // The timer runs from construction, not from start() or from the connect, so a tick may come
    // while there is no connection.
    m_pingTimer->start(std::chrono::milliseconds(settings.pingIntervalMilliseconds));
}

SorbelServerControlExecutorImpl::~SorbelServerControlExecutorImpl() = default;

void SorbelServerControlExecutorImpl::start()
{
    m_connection->start();
}

void SorbelServerControlExecutorImpl::sendMessageToServer(
    const sorbel_server_control_protocol::NetworkMessage &message)
{
    m_connection->sendToServer(message.toByteArray());
}

void SorbelServerControlExecutorImpl::onIncomingMessage(const QByteArray &payload)
{
    const std::unique_ptr<sorbel_server_control_protocol::NetworkMessage> message(
        sorbel_server_control_protocol::NetworkMessage::createFromByteArray(payload));
    // A payload that cannot be decoded is logged and dropped, and the connection is left as it is.
    if (message == nullptr) {
        qCritical() << "Cannot create Message from QByteArray";
        return;
    }
    // The message is destroyed when this method returns, so a receiver that needs it later must
    // keep its own copy.
    emit incomingMessage(*message);
}

void SorbelServerControlExecutorImpl::onConnectedToServer()
{
    // This ping leaves the timer's phase alone, so the next timed ping may follow sooner than a
    // full interval.
    sendPingRequestToServer();
}

void SorbelServerControlExecutorImpl::sendPingRequestToServer()
{
    sendMessageToServer(
        sorbel_server_control_protocol::PingRequest(sorbel_server_control_protocol::Request::nextRequestId(),
            QDateTime::currentMSecsSinceEpoch(), QCoreApplication::applicationPid()));
}

} // namespace sorbel_server_control_executor_impl
