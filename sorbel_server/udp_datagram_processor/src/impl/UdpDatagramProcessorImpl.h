#pragma once

#include "FlatSet.h"
#include "UdpRelayRateLimits.h"
#include "impl/UdpLogLimiter.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QtGlobal>

#include <utility>

class HostPort;
class NetworkMessageStatistician;
class QNetworkDatagram;
class QUdpSocket;
class UserIntercomSummary;
class UserToRoomRelationSet;

namespace client_server_protocol {
class NetworkMessage;
}

namespace udp_datagram_processor_impl {

class UdpConnection;
class UdpConnectionPool;
class UdpDatagramDispatcher;

// The relay on its own thread: the socket, the session records, the membership table and
// the relay's message statistician.
//
// A client datagram is an argument list of the session id hash and the sealed block (the
// cipher's random vector and the encrypted argument list of the session id and one client
// message). A datagram counts for its session only once it opened under the session's key,
// named the session's id inside and carried a vector that the session's replay window has
// not seen; only such a datagram moves the session's endpoint, and only up to the session's
// rate bound. Audio goes only to rooms the sender is a member of, and to each session's
// endpoint up to its own rate bound. Lines about datagrams that peers can send at will are
// rate-limited. The server's datagram is the sealed
// block of the recipient's session id and one message, sent from the local address the
// triggering datagram arrived at.
class UdpDatagramProcessorImpl : public QObject
{
public:
    // Datagrams handled per turn of the event loop before queued calls get their turn.
    static constexpr int MaxDatagramsPerTurn = 256;
    // One line per interval and kind for datagrams that peers can send at will (unknown or
    // keyless sessions, short blocks, replays, datagrams over a rate bound) and for socket
    // errors.
    static constexpr qint64 LogLineIntervalInMillis = 10000;

    UdpDatagramProcessorImpl();
    ~UdpDatagramProcessorImpl() override;

    void restartUdpListener(const HostPort &hostPort, qintptr boundDescriptor = -1);
    void setUserToRoomRelations(const UserToRoomRelationSet &relations);
    void applyRoomMemberChanges(const QHash<std::pair<qint64, qint64>, bool> &changes);
    void addRoomMembers(qint64 roomId, const QList<qint64> &userIds);
    void removeRoomMember(qint64 roomId, qint64 userId);
    QMap<qint64, FlatSet<qint64>> roomMemberTable() const;
    void createUdpConnection(
        qint64 userId, const QByteArray &userSessionId, const QByteArray &userSessionIdHash);
    void deleteUdpConnectionByUserSessionId(const QByteArray &userSessionId);
    void setUdpCryptKey(const QByteArray &userSessionId, const QByteArray &udpCryptKey);
    void setUserIntercomSummary(const QByteArray &userSessionId, const UserIntercomSummary &summary);
    void setVoiceEchoEnabled(const QByteArray &userSessionId, bool enabled);
    void setRateLimits(const UdpRelayRateLimits &limits);

private:
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void handleDatagram(const QNetworkDatagram &datagram);
    void handleMessage(const client_server_protocol::NetworkMessage &message, UdpConnection *sender,
        const QNetworkDatagram &datagram);
    void relayAudioFrame(const client_server_protocol::NetworkMessage &command, UdpConnection *sender,
        const QNetworkDatagram &datagram);
    void relayOpusFrame(const client_server_protocol::NetworkMessage &command, UdpConnection *sender,
        const QNetworkDatagram &datagram);
    void answerPing(const client_server_protocol::NetworkMessage &request, UdpConnection *sender,
        const QNetworkDatagram &datagram);
    // The member rooms of the sender among the rooms.
    FlatSet<qint64> senderRooms(UdpConnection *sender, const FlatSet<qint64> &roomIds) const;
    void sendToAll(const client_server_protocol::NetworkMessage &message,
        const QList<UdpConnection *> &recipients, const QNetworkDatagram &cause);
    void sendEncoded(const QByteArray &messageBytes, UdpConnection *recipient, const QNetworkDatagram &cause);
    // Logs the line when the limiter lets one through, with the number of events it stands for.
    static void logLimited(UdpLogLimiter &limiter, QtMsgType type, const char *text, const char *events);

    QUdpSocket *m_socket = nullptr;
    UdpConnectionPool *m_pool = nullptr;
    UdpDatagramDispatcher *m_dispatcher = nullptr;
    NetworkMessageStatistician *m_statistician = nullptr;
    UdpRelayRateLimits m_rateLimits;
    // The monotonic clock of the rate bounds.
    QElapsedTimer m_clock;
    UdpLogLimiter m_unknownHashLogLimiter {LogLineIntervalInMillis};
    UdpLogLimiter m_keylessSenderLogLimiter {LogLineIntervalInMillis};
    UdpLogLimiter m_shortBlockLogLimiter {LogLineIntervalInMillis};
    UdpLogLimiter m_replayLogLimiter {LogLineIntervalInMillis};
    UdpLogLimiter m_acceptedRateLogLimiter {LogLineIntervalInMillis};
    UdpLogLimiter m_keylessRecipientLogLimiter {LogLineIntervalInMillis};
    UdpLogLimiter m_sentRateLogLimiter {LogLineIntervalInMillis};
    UdpLogLimiter m_socketErrorLogLimiter {LogLineIntervalInMillis};
};

} // namespace udp_datagram_processor_impl
