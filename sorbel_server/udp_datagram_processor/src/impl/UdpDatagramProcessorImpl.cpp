#include "impl/UdpDatagramProcessorImpl.h"

#include "NetworkMessageStatistician.h"
#include "UserIntercomSummary.h"
#include "UserToRoomRelationSet.h"
#include "core/NetworkMessage.h"
#include "core/ResponseError.h"
#include "diagnostics/UdpPingRequest.h"
#include "impl/UdpConnection.h"
#include "impl/UdpConnectionPool.h"
#include "impl/UdpDatagramDispatcher.h"
#include "impl/UdpReplayWindow.h"
#include "prime/HostPort.h"
#include "serialization/ArgList.h"
#include "voip/AudioFrameEvent.h"
#include "voip/OpusFrameEvent.h"
#include "voip/TransmitAudioFrameCommand.h"
#include "voip/TransmitOpusFrameCommand.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTimer>
#include <QUdpSocket>

#include <unistd.h>

#include <memory>

namespace udp_datagram_processor_impl {

UdpDatagramProcessorImpl::UdpDatagramProcessorImpl()
    : m_socket(new QUdpSocket(this))
    , m_pool(new UdpConnectionPool(this))
    , m_dispatcher(new UdpDatagramDispatcher(m_pool, this))
    , m_statistician(new NetworkMessageStatistician(this))
{
    m_statistician->setObjectName(QStringLiteral("[UDP] NetworkMessageStatistician"));
    // The relay is bound on the server's own address: never through a proxy of the host's
    // settings, and without looking them up at each bind.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_clock.start();
    connect(m_socket, &QUdpSocket::readyRead, this, [this] { onReadyRead(); });
    connect(m_socket, &QUdpSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError error) { onSocketError(error); });
}

UdpDatagramProcessorImpl::~UdpDatagramProcessorImpl() = default;

void UdpDatagramProcessorImpl::restartUdpListener(const HostPort &hostPort, qintptr boundDescriptor)
{
    // A socket bound before the server was made is taken over as it is.
    bool isBound = false;
    if (boundDescriptor >= 0) {
        m_socket->close();
        isBound = m_socket->setSocketDescriptor(boundDescriptor, QAbstractSocket::BoundState);
        if (!isBound) {
            qWarning().noquote() << "Cannot take over the UDP socket at" << hostPort.toAddressString() + ":"
                                 << m_socket->errorString() + "; binding it again";
            ::close(static_cast<int>(boundDescriptor));
        }
    }
    // A host that names no address is refused: it never becomes the any-address.
    QHostAddress address;
    const bool isAddress = isBound || hostPort.toHostAddress(&address, HostPort::NameLookup::Allowed);
    // A socket already bound there stays: binding again would drop the datagrams waiting to be
    // read and leave the port free for a moment, for another socket of the host to take.
    isBound = isBound
        || (isAddress && m_socket->state() == QAbstractSocket::BoundState
            && m_socket->localAddress() == address && m_socket->localPort() == hostPort.port());
    if (isAddress && !isBound) {
        m_socket->close();
        isBound = m_socket->bind(address, hostPort.port(), QAbstractSocket::ShareAddress);
    }
    if (isBound) {
        qDebug().noquote() << "Successfully bound to " + hostPort.toAddressString()
                + ". Waiting for incoming datagrams.";
        return;
    }
    qCritical().noquote() << "Failed to bind UDP socket to:" << hostPort.toAddressString();
    // Without its audio relay the server cannot serve calls: the process ends.
    if (QCoreApplication *application = QCoreApplication::instance())
        QTimer::singleShot(0, application, [] { QCoreApplication::exit(1); });
}

void UdpDatagramProcessorImpl::setUserToRoomRelations(const UserToRoomRelationSet &relations)
{
    m_dispatcher->setUserToRoomRelations(relations);
}

void UdpDatagramProcessorImpl::addRoomMembers(qint64 roomId, const QList<qint64> &userIds)
{
    m_dispatcher->addRoomMembers(roomId, userIds);
}

void UdpDatagramProcessorImpl::applyRoomMemberChanges(const QHash<std::pair<qint64, qint64>, bool> &changes)
{
    m_dispatcher->applyRoomMemberChanges(changes);
}

void UdpDatagramProcessorImpl::removeRoomMember(qint64 roomId, qint64 userId)
{
    m_dispatcher->removeRoomMember(roomId, userId);
}

QMap<qint64, FlatSet<qint64>> UdpDatagramProcessorImpl::roomMemberTable() const
{
    return m_dispatcher->roomMemberTable();
}

void UdpDatagramProcessorImpl::createUdpConnection(
    qint64 userId, const QByteArray &userSessionId, const QByteArray &userSessionIdHash)
{
    m_pool->createUdpConnection(userId, userSessionId, userSessionIdHash);
}

void UdpDatagramProcessorImpl::deleteUdpConnectionByUserSessionId(const QByteArray &userSessionId)
{
    m_pool->deleteUdpConnectionByUserSessionId(userSessionId);
}

void UdpDatagramProcessorImpl::setUdpCryptKey(const QByteArray &userSessionId, const QByteArray &udpCryptKey)
{
    if (UdpConnection *connection = m_pool->udpConnectionByUserSessionId(userSessionId))
        connection->setUdpCryptKey(udpCryptKey);
}

void UdpDatagramProcessorImpl::setUserIntercomSummary(
    const QByteArray &userSessionId, const UserIntercomSummary &summary)
{
    if (UdpConnection *connection = m_pool->udpConnectionByUserSessionId(userSessionId))
        connection->setUserIntercomSummary(summary);
}

void UdpDatagramProcessorImpl::setVoiceEchoEnabled(const QByteArray &userSessionId, bool enabled)
{
    if (UdpConnection *connection = m_pool->udpConnectionByUserSessionId(userSessionId))
        connection->setVoiceEchoEnabled(enabled);
}

void UdpDatagramProcessorImpl::setRateLimits(const UdpRelayRateLimits &limits)
{
    m_rateLimits = limits;
}

void UdpDatagramProcessorImpl::logLimited(
    UdpLogLimiter &limiter, QtMsgType type, const char *text, const char *events)
{
    if (!limiter.countEvent())
        return;
    const QString count = "(" + QString::number(limiter.countSinceLastLine()) + ' ' + QLatin1String(events)
        + " since the previous line)";
    if (type == QtCriticalMsg)
        qCritical().noquote() << text << count;
    else
        qWarning().noquote() << text << count;
}

void UdpDatagramProcessorImpl::onReadyRead()
{
    // A bounded batch per turn: queued session updates are not starved by a flood. The socket
    // notifies again while datagrams are pending.
    for (int handled = 0; handled < MaxDatagramsPerTurn && m_socket->hasPendingDatagrams(); ++handled) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        handleDatagram(datagram);
    }
}

void UdpDatagramProcessorImpl::onSocketError(QAbstractSocket::SocketError error)
{
    // Unreachable peers answer relayed frames with errors of their own: one line per interval.
    if (!m_socketErrorLogLimiter.countEvent())
        return;
    qCritical().noquote() << "UdpListener socket error:"
                          << QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error)
                          << m_socket->errorString()
                          << "(" + QString::number(m_socketErrorLogLimiter.countSinceLastLine())
            + " since the previous line)";
}

void UdpDatagramProcessorImpl::handleDatagram(const QNetworkDatagram &datagram)
{
    ArgList outer;
    if (!ArgList::fromByteArray(datagram.data(), &outer))
        return;
    QByteArray userSessionIdHash;
    if (!outer.getByteArray(0, &userSessionIdHash))
        return;
    UdpConnection *sender = m_pool->udpConnectionByUserSessionIdHash(userSessionIdHash);
    if (sender == nullptr) {
        logLimited(m_unknownHashLogLimiter, QtWarningMsg, "UdpConnection not found by userSessionIdHash",
            "datagrams of unknown sessions");
        return;
    }
    QByteArray sealed;
    if (!outer.getByteArray(1, &sealed))
        return;
    // The hash travels in clear: whoever knows it can send these at will, so their lines are
    // limited here instead of coming from the cipher once per datagram.
    if (!sender->hasUdpCryptKey()) {
        logLimited(m_keylessSenderLogLimiter, QtCriticalMsg, "Invalid crypt key size.",
            "datagrams of sessions without a key");
        return;
    }
    if (sealed.size() < UdpReplayWindow::IvLength) {
        logLimited(m_shortBlockLogLimiter, QtCriticalMsg, "Insufficient input data",
            "datagrams of known sessions too short to open");
        return;
    }
    // A vector seen before under this key is a replay: dropped before it can move the
    // endpoint, be answered or be relayed.
    const char *iv = sealed.constData();
    if (sender->isReplay(iv)) {
        logLimited(m_replayLogLimiter, QtWarningMsg, "Replayed UDP datagram dropped", "replays");
        return;
    }
    const QByteArray plain = sender->decrypt(sealed);
    ArgList inner;
    QByteArray userSessionId;
    if (plain.isEmpty() || !ArgList::fromByteArray(plain, &inner) || !inner.getByteArray(0, &userSessionId)
        || userSessionId != sender->userSessionId())
        return;
    // Only now the vector is known to be the session's own: a forged datagram can neither
    // fill the window nor push genuine vectors out of it. A datagram dropped by the rate bound
    // below is remembered too, so it cannot come back later.
    sender->rememberIv(iv);
    if (!sender->acceptedRate().tryAcquire(m_clock.nsecsElapsed(), m_rateLimits.acceptedDatagramsPerSecond)) {
        logLimited(m_acceptedRateLogLimiter, QtWarningMsg,
            "UDP datagram over the session's rate bound dropped", "datagrams");
        return;
    }
    // Only a fresh datagram that opened under the session's key and named its id moves the
    // session's endpoint: neither a forged nor a replayed one can redirect its audio.
    sender->setPeerEndpoint(datagram.senderAddress(), quint16(datagram.senderPort()));

    QByteArray messageBytes;
    if (!inner.getByteArray(1, &messageBytes))
        return;
    const std::unique_ptr<client_server_protocol::NetworkMessage> message(
        client_server_protocol::NetworkMessage::createFromByteArray(
            messageBytes, client_server_protocol::NetworkMessage::Sender::Client));
    if (!message)
        return;
    handleMessage(*message, sender, datagram);
    m_statistician->onProcessingFinished(message->type());
}

void UdpDatagramProcessorImpl::handleMessage(const client_server_protocol::NetworkMessage &message,
    UdpConnection *sender, const QNetworkDatagram &datagram)
{
    switch (message.type().value()) {
    case client_server_protocol::NetworkMessageType::TransmitAudioFrameCommand:
        relayAudioFrame(message, sender, datagram);
        break;
    case client_server_protocol::NetworkMessageType::UdpPingRequest:
        answerPing(message, sender, datagram);
        break;
    case client_server_protocol::NetworkMessageType::TransmitOpusFrameCommand:
        relayOpusFrame(message, sender, datagram);
        break;
    default:
        break;
    }
}

FlatSet<qint64> UdpDatagramProcessorImpl::senderRooms(
    UdpConnection *sender, const FlatSet<qint64> &roomIds) const
{
    return m_dispatcher->roomIdsWithMember(sender->userId(), roomIds);
}

void UdpDatagramProcessorImpl::relayAudioFrame(const client_server_protocol::NetworkMessage &command,
    UdpConnection *sender, const QNetworkDatagram &datagram)
{
    const auto &audioCommand
        = static_cast<const client_server_protocol::TransmitAudioFrameCommand &>(command);
    const FlatSet<qint64> rooms = senderRooms(sender, sender->userIntercomSummary().roomIdsToStreamAudioTo());
    if (rooms.isEmpty())
        return;
    const QList<UdpConnection *> recipients = m_dispatcher->recipients(sender, rooms);
    if (recipients.isEmpty())
        return;
    const client_server_protocol::AudioFrameEvent event(
        sender->userId(), sender->channelId(UdpConnection::StreamSetRoomKey), audioCommand.audioFrame());
    sendToAll(event, recipients, datagram);
}

void UdpDatagramProcessorImpl::relayOpusFrame(const client_server_protocol::NetworkMessage &command,
    UdpConnection *sender, const QNetworkDatagram &datagram)
{
    const auto &opusCommand = static_cast<const client_server_protocol::TransmitOpusFrameCommand &>(command);
    const qint64 roomKey = opusCommand.roomId();
    const FlatSet<qint64> requestedRooms = roomKey == UdpConnection::StreamSetRoomKey
        ? sender->userIntercomSummary().roomIdsToStreamAudioTo()
        : FlatSet<qint64> {roomKey};
    const FlatSet<qint64> rooms = senderRooms(sender, requestedRooms);
    if (rooms.isEmpty())
        return;
    const QList<UdpConnection *> recipients = m_dispatcher->recipients(sender, rooms);
    if (recipients.isEmpty())
        return;
    const client_server_protocol::OpusFrameEvent event(
        sender->userId(), sender->channelId(roomKey), opusCommand.audioFrame());
    sendToAll(event, recipients, datagram);
}

void UdpDatagramProcessorImpl::answerPing(const client_server_protocol::NetworkMessage &request,
    UdpConnection *sender, const QNetworkDatagram &datagram)
{
    const auto &pingRequest = static_cast<const client_server_protocol::UdpPingRequest &>(request);
    const client_server_protocol::UdpPingResponse response(
        pingRequest.requestId(), client_server_protocol::ResponseError());
    sendEncoded(response.toByteArray(false), sender, datagram);
}

void UdpDatagramProcessorImpl::sendToAll(const client_server_protocol::NetworkMessage &message,
    const QList<UdpConnection *> &recipients, const QNetworkDatagram &cause)
{
    // Encoded once; sealed once per recipient under the recipient's own key.
    const QByteArray messageBytes = message.toByteArray(false);
    for (UdpConnection *recipient : recipients)
        sendEncoded(messageBytes, recipient, cause);
}

void UdpDatagramProcessorImpl::sendEncoded(
    const QByteArray &messageBytes, UdpConnection *recipient, const QNetworkDatagram &cause)
{
    // A session that has not yet sent an authenticated datagram has no endpoint to reach.
    if (!recipient->hasPeerEndpoint())
        return;
    if (!recipient->hasUdpCryptKey()) {
        logLimited(m_keylessRecipientLogLimiter, QtCriticalMsg, "Invalid crypt key size.",
            "datagrams not sent to sessions without a key");
        return;
    }
    if (!recipient->sentRate().tryAcquire(m_clock.nsecsElapsed(), m_rateLimits.sentDatagramsPerSecond)) {
        logLimited(m_sentRateLogLimiter, QtWarningMsg, "UDP datagram over the endpoint's rate bound not sent",
            "datagrams");
        return;
    }
    ArgList plain;
    plain.appendByteArray(recipient->userSessionId());
    plain.appendByteArray(messageBytes);
    const QByteArray sealed = recipient->encrypt(plain.toByteArray());
    if (sealed.isEmpty())
        return;
    QNetworkDatagram out(sealed, recipient->peerAddress(), recipient->peerPort());
    // The reply leaves from the local address the cause arrived at.
    if (!cause.destinationAddress().isNull())
        out.setSender(cause.destinationAddress(), quint16(cause.destinationPort()));
    m_socket->writeDatagram(out);
}

} // namespace udp_datagram_processor_impl
