#include "impl/UdpConnection.h"

#include <atomic>

namespace udp_datagram_processor_impl {

namespace {
// Channel ids are unique in the process and never reused.
std::atomic<quint32> udpConnectionChannelIdCounter {0};
} // namespace

UdpConnection::UdpConnection(
    qint64 userId, const QByteArray &userSessionId, const QByteArray &userSessionIdHash)
    : m_userId(userId)
    , m_userSessionId(userSessionId)
    , m_userSessionIdHash(userSessionIdHash)
    , m_userIntercomSummary(userId, {}, {}, {}, {})
{
    m_cipher.setPaddingEnabled(false);
}

void UdpConnection::setPeerEndpoint(const QHostAddress &address, quint16 port)
{
    m_peerAddress = address;
    m_peerPort = port;
}

void UdpConnection::setUdpCryptKey(const QByteArray &key)
{
    m_udpCryptKey = key;
    // Unset and set again, or set to the same key, the window stays: its datagrams still open.
    if (key.isEmpty() || key == m_replayWindowKey)
        return;
    m_replayWindow.clear();
    m_replayWindowKey = key;
}

qint32 UdpConnection::channelId(qint64 roomKey)
{
    const auto it = m_channelIds.constFind(roomKey);
    if (it != m_channelIds.constEnd())
        return it.value();
    const qint32 id = qint32(udpConnectionChannelIdCounter.fetch_add(1, std::memory_order_relaxed) + 1);
    m_channelIds.insert(roomKey, id);
    return id;
}

QByteArray UdpConnection::encrypt(const QByteArray &plainData)
{
    return m_cipher.encrypt(plainData, m_udpCryptKey);
}

QByteArray UdpConnection::decrypt(const QByteArray &sealedData)
{
    return m_cipher.decrypt(sealedData, m_udpCryptKey);
}

} // namespace udp_datagram_processor_impl
