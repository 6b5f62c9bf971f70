/*
 * Keeps the session records in a map that owns them and in two hashes of plain pointers into it.
 * Creation and deletion change all three together. Each record has its own heap allocation, so a
 * pointer from a lookup stays valid while other sessions come and go, until its own session is
 * deleted.
 */
#include "impl/UdpConnectionPool.h"

#include "impl/UdpConnection.h"

#include <QDebug>

namespace udp_datagram_processor_impl {

UdpConnectionPool::UdpConnectionPool(QObject *parent)
    : QObject(parent)
{ }

UdpConnectionPool::~UdpConnectionPool() = default;

void UdpConnectionPool::createUdpConnection(
    qint64 userId, const QByteArray &userSessionId, const QByteArray &userSessionIdHash)
{
    // Checked before anything is built: emplace would refuse a known id and the new record would
    // be freed, leaving the two hashes with pointers to it.
    if (m_connectionsById.count(userSessionId) != 0) {
        qCritical() << "This UdpConnectionPool contains UdpConnection with given userSessionId";
        return;
    }
    auto connection = std::make_unique<UdpConnection>(userId, userSessionId, userSessionIdHash);
    UdpConnection *record = connection.get();
    m_connectionsById.emplace(userSessionId, std::move(connection));
    m_connectionsByIdHash.insert(userSessionIdHash, record);
    m_connectionsByUserId.insert(userId, record);
}

void UdpConnectionPool::deleteUdpConnectionByUserSessionId(const QByteArray &userSessionId)
{
    const auto it = m_connectionsById.find(userSessionId);
    if (it == m_connectionsById.end()) {
        qCritical() << "UdpConnection not found by userSessionId";
        return;
    }
    // Ownership is taken out before the erase, because the record's hash and user id are still
    // needed to clear the other indexes; the record is freed on return.
    std::unique_ptr<UdpConnection> connection = std::move(it->second);
    m_connectionsById.erase(it);
    m_connectionsByIdHash.remove(connection->userSessionIdHash());
    // Removes this one pair: a user with sessions A and B keeps B when A is deleted.
    m_connectionsByUserId.remove(connection->userId(), connection.get());
}

UdpConnection *UdpConnectionPool::udpConnectionByUserSessionId(const QByteArray &userSessionId) const
{
    const auto it = m_connectionsById.find(userSessionId);
    return it == m_connectionsById.end() ? nullptr : it->second.get();
}

UdpConnection *UdpConnectionPool::udpConnectionByUserSessionIdHash(const QByteArray &userSessionIdHash) const
{
    return m_connectionsByIdHash.value(userSessionIdHash, nullptr);
}

QList<UdpConnection *> UdpConnectionPool::udpConnectionsByUserId(qint64 userId) const
{
    return m_connectionsByUserId.values(userId);
}

} // namespace udp_datagram_processor_impl
