#pragma once

#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSharedPointer>
#include <QUdpSocket>

#include <memory>

namespace udp_relay_test {

// One datagram from the relay as a client opens it.
struct ReceivedDatagram
{
    QHostAddress senderAddress;
    quint16 senderPort = 0;
    // The session id inside and the message's wire bytes; empty when the datagram did not
    // open under the client's key.
    QByteArray userSessionId;
    QByteArray messageBytes;
    QSharedPointer<client_server_protocol::NetworkMessage> message;
};

// A client session of the relay: its session id, the id's hash, its UDP key and a UDP
// socket on 127.0.0.1, collecting what the relay sends.
class UdpRelayTestClient
{
public:
    // A fresh random session id and key.
    explicit UdpRelayTestClient(qint64 userId);
    // The given session id and key (as the server gave them to the session).
    UdpRelayTestClient(qint64 userId, const QByteArray &userSessionId, const QByteArray &udpCryptKey);

    static QByteArray hashOf(const QByteArray &userSessionId);

    qint64 userId() const { return m_userId; }
    const QByteArray &userSessionId() const { return m_userSessionId; }
    const QByteArray &userSessionIdHash() const { return m_userSessionIdHash; }
    const QByteArray &udpCryptKey() const { return m_udpCryptKey; }
    void setUdpCryptKey(const QByteArray &key) { m_udpCryptKey = key; }
    quint16 localPort() const { return m_socket->localPort(); }

    // The datagram of one message as the client seals it: the outer list of the hash and the
    // block sealed under the key, holding the given inner session id and the message bytes.
    QByteArray sealedDatagram(
        const QByteArray &messageBytes, const QByteArray &key, const QByteArray &innerSessionId) const;
    void sendMessageBytes(quint16 relayPort, const QByteArray &messageBytes);
    void sendMessage(quint16 relayPort, const client_server_protocol::NetworkMessage &message);
    void sendRaw(quint16 relayPort, const QByteArray &datagram);

    // Sends a ping until it is answered (up to 30 s); true when an answer with the same request
    // id came.
    bool ping(quint16 relayPort, qint32 requestId = 77);

    const QList<ReceivedDatagram> &received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    bool waitForReceived(int count, int timeoutMs = 30000);
    // The received messages of the type.
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> messagesOf(
        client_server_protocol::NetworkMessageType type) const;

private:
    void collect();
    static bool isPingAnswer(const ReceivedDatagram &datagram, qint32 requestId);

    qint64 m_userId = 0;
    QByteArray m_userSessionId;
    QByteArray m_userSessionIdHash;
    QByteArray m_udpCryptKey;
    std::unique_ptr<QUdpSocket> m_socket;
    QList<ReceivedDatagram> m_received;
    // Answers still to come to repeats of a ping that was answered, by request id.
    QHash<qint32, int> m_repeatedPingAnswersToDrop;
};

} // namespace udp_relay_test
