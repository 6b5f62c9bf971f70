#pragma once

#include "UserIntercomSummary.h"
#include "crypt/AesCrypt.h"
#include "impl/UdpRateLimiter.h"
#include "impl/UdpReplayWindow.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QtGlobal>

namespace udp_datagram_processor_impl {

// What the relay knows of one user session: its ids, its UDP key and cipher, its intercom
// summary, its voice echo setting, the network endpoint of its last authenticated datagram,
// the channel ids of the audio streams it has sent, the vectors of its recent datagrams and
// the rate bounds of what it sends and receives. Relay thread only.
class UdpConnection
{
public:
    // The room key of the rooms of the session's audio stream set.
    static constexpr qint64 StreamSetRoomKey = -1;

    UdpConnection(qint64 userId, const QByteArray &userSessionId, const QByteArray &userSessionIdHash);
    UdpConnection(const UdpConnection &) = delete;
    UdpConnection &operator=(const UdpConnection &) = delete;

    qint64 userId() const { return m_userId; }
    const QByteArray &userSessionId() const { return m_userSessionId; }
    const QByteArray &userSessionIdHash() const { return m_userSessionIdHash; }

    const UserIntercomSummary &userIntercomSummary() const { return m_userIntercomSummary; }
    void setUserIntercomSummary(const UserIntercomSummary &summary) { m_userIntercomSummary = summary; }
    bool isVoiceEchoEnabled() const { return m_isVoiceEchoEnabled; }
    void setVoiceEchoEnabled(bool enabled) { m_isVoiceEchoEnabled = enabled; }
    // The session's UDP key: 32 bytes once the server has given it one.
    static constexpr qsizetype UdpCryptKeyLength = 32;
    const QByteArray &udpCryptKey() const { return m_udpCryptKey; }
    bool hasUdpCryptKey() const { return m_udpCryptKey.size() == UdpCryptKeyLength; }
    // A new key starts a new replay window: datagrams sealed under the old one no longer open.
    void setUdpCryptKey(const QByteArray &key);

    // Whether a datagram whose sealed block starts with the vector (UdpReplayWindow::IvLength
    // bytes) came before under the current key; remember it once its datagram has proved
    // authentic.
    bool isReplay(const char *iv) const { return m_replayWindow.contains(iv); }
    void rememberIv(const char *iv) { m_replayWindow.insert(iv); }
    // The rate bounds of the datagrams taken from the session and sent to its endpoint.
    UdpRateLimiter &acceptedRate() { return m_acceptedRate; }
    UdpRateLimiter &sentRate() { return m_sentRate; }

    // Null address and port 0 until the first authenticated datagram.
    const QHostAddress &peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }
    bool hasPeerEndpoint() const { return !m_peerAddress.isNull() && m_peerPort != 0; }
    void setPeerEndpoint(const QHostAddress &address, quint16 port);

    // The channel id of the room key, taken from the process-wide counter on first use and
    // kept for the record's life. The first id of the process is 1.
    qint32 channelId(qint64 roomKey);

    // Empty on failure (logged by the cipher), e.g. while the session has no key.
    QByteArray encrypt(const QByteArray &plainData);
    QByteArray decrypt(const QByteArray &sealedData);

private:
    qint64 m_userId = 0;
    QByteArray m_userSessionId;
    QByteArray m_userSessionIdHash;
    QMap<qint64, qint32> m_channelIds;
    UserIntercomSummary m_userIntercomSummary;
    bool m_isVoiceEchoEnabled = false;
    QHostAddress m_peerAddress;
    quint16 m_peerPort = 0;
    QByteArray m_udpCryptKey;
    AesCrypt m_cipher;
    UdpReplayWindow m_replayWindow;
    // The key whose datagrams the window holds.
    QByteArray m_replayWindowKey;
    UdpRateLimiter m_acceptedRate;
    UdpRateLimiter m_sentRate;
};

} // namespace udp_datagram_processor_impl
