#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QtGlobal>

#include <map>
#include <memory>

namespace udp_datagram_processor_impl {

class UdpConnection;

// The relay's session records, owned here and found by user session id, by the id's hash
// and by user (one user may have several sessions). The three indexes always agree.
// Relay thread only.
class UdpConnectionPool : public QObject
{
public:
    explicit UdpConnectionPool(QObject *parent);
    ~UdpConnectionPool() override;

    // Logs at Critical and changes nothing when the session id is already known.
    void createUdpConnection(
        qint64 userId, const QByteArray &userSessionId, const QByteArray &userSessionIdHash);
    // Logs at Critical when the session id is unknown.
    void deleteUdpConnectionByUserSessionId(const QByteArray &userSessionId);

    // Null when there is none.
    UdpConnection *udpConnectionByUserSessionId(const QByteArray &userSessionId) const;
    UdpConnection *udpConnectionByUserSessionIdHash(const QByteArray &userSessionIdHash) const;
    QList<UdpConnection *> udpConnectionsByUserId(qint64 userId) const;
    qsizetype size() const { return qsizetype(m_connectionsById.size()); }

private:
    std::map<QByteArray, std::unique_ptr<UdpConnection>> m_connectionsById;
    QHash<QByteArray, UdpConnection *> m_connectionsByIdHash;
    QMultiHash<qint64, UdpConnection *> m_connectionsByUserId;
};

} // namespace udp_datagram_processor_impl
