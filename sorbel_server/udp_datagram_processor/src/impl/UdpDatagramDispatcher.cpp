#include "impl/UdpDatagramDispatcher.h"

#include "UserToRoomRelationSet.h"
#include "impl/UdpConnection.h"
#include "impl/UdpConnectionPool.h"

#include <QSet>

namespace udp_datagram_processor_impl {

UdpDatagramDispatcher::UdpDatagramDispatcher(UdpConnectionPool *pool, QObject *parent)
    : QObject(parent)
    , m_pool(pool)
{ }

void UdpDatagramDispatcher::setUserToRoomRelations(const UserToRoomRelationSet &relations)
{
    m_userIdsByRoomId = relations.userIdsByRoomId();
}

void UdpDatagramDispatcher::addRoomMembers(qint64 roomId, const QList<qint64> &userIds)
{
    if (userIds.isEmpty())
        return;
    FlatSet<qint64> &members = m_userIdsByRoomId[roomId];
    for (const qint64 userId : userIds)
        members.insert(userId);
}

void UdpDatagramDispatcher::removeRoomMember(qint64 roomId, qint64 userId)
{
    const auto it = m_userIdsByRoomId.find(roomId);
    if (it == m_userIdsByRoomId.end())
        return;
    it.value().remove(userId);
    if (it.value().isEmpty())
        m_userIdsByRoomId.erase(it);
}

bool UdpDatagramDispatcher::isMember(qint64 userId, qint64 roomId) const
{
    const auto it = m_userIdsByRoomId.constFind(roomId);
    return it != m_userIdsByRoomId.constEnd() && it.value().contains(userId);
}

FlatSet<qint64> UdpDatagramDispatcher::roomIdsWithMember(qint64 userId, const FlatSet<qint64> &roomIds) const
{
    FlatSet<qint64> result;
    for (const qint64 roomId : roomIds) {
        if (isMember(userId, roomId))
            result.insert(roomId);
    }
    return result;
}

QList<UdpConnection *> UdpDatagramDispatcher::recipients(
    UdpConnection *sender, const FlatSet<qint64> &roomIds) const
{
    QList<UdpConnection *> result;
    QSet<UdpConnection *> seen;
    for (const qint64 roomId : roomIds) {
        const auto room = m_userIdsByRoomId.constFind(roomId);
        if (room == m_userIdsByRoomId.constEnd())
            continue;
        for (const qint64 userId : room.value()) {
            for (UdpConnection *candidate : m_pool->udpConnectionsByUserId(userId)) {
                if (seen.contains(candidate))
                    continue;
                seen.insert(candidate);
                if (candidate == sender && !sender->isVoiceEchoEnabled())
                    continue;
                if (intersects(candidate->userIntercomSummary().roomIdsToReceiveAudioFrom(), roomIds))
                    result.append(candidate);
            }
        }
    }
    return result;
}

bool UdpDatagramDispatcher::intersects(const FlatSet<qint64> &a, const FlatSet<qint64> &b)
{
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j)
            ++i;
        else if (*j < *i)
            ++j;
        else
            return true;
    }
    return false;
}

} // namespace udp_datagram_processor_impl
