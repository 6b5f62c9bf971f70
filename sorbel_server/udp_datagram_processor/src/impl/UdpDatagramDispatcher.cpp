/*
 * Keeps each room's members as a sorted set plus a set of marks for those who left, and picks the
 * sessions that hear a frame. A member counts only when in the room's set and not marked, so every
 * reader has to look at both. Joining clears a mark or inserts the id; leaving sets a mark, and
 * the set is rebuilt once the marks reach a quarter of it. The marks are always a subset of the
 * room's set, and the size arithmetic here depends on that.
 */
#include "impl/UdpDatagramDispatcher.h"

#include "UserToRoomRelationSet.h"
#include "impl/UdpConnection.h"
#include "impl/UdpConnectionPool.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace udp_datagram_processor_impl {

UdpDatagramDispatcher::UdpDatagramDispatcher(UdpConnectionPool *pool, QObject *parent)
    : QObject(parent)
    , m_pool(pool)
{ }

void UdpDatagramDispatcher::setUserToRoomRelations(const UserToRoomRelationSet &relations)
{
    m_userIdsByRoomId = relations.userIdsByRoomId();
    // Marks belong to the old sets; left in place they would hide members of the new table.
    m_goneByRoomId.clear();
}

void UdpDatagramDispatcher::addRoomMembers(qint64 roomId, const QList<qint64> &userIds)
{
    // Without this, the lookup below would create a room with no members.
    if (userIds.isEmpty())
        return;
    FlatSet<qint64> &members = m_userIdsByRoomId[roomId];
    const auto gone = m_goneByRoomId.find(roomId);
    for (const qint64 userId : userIds) {
        // Back in the room: still in its set.
        if (gone != m_goneByRoomId.end() && gone->remove(userId))
            continue;
        members.insert(userId);
    }
    // No empty mark set is kept, so a room with an entry has at least one member gone.
    if (gone != m_goneByRoomId.end() && gone->isEmpty())
        m_goneByRoomId.erase(gone);
}

void UdpDatagramDispatcher::removeRoomMember(qint64 roomId, qint64 userId)
{
    const auto it = m_userIdsByRoomId.find(roomId);
    // Marking someone who is not in the set would make the count of marks exceed the members who
    // really left, and the comparisons below would go wrong.
    if (it == m_userIdsByRoomId.end() || !it.value().contains(userId))
        return;
    QSet<qint64> &gone = m_goneByRoomId[roomId];
    gone.insert(userId);
    // In practice this is a set of one id: larger sets are rebuilt below before all their members
    // are marked.
    if (gone.size() == it.value().size()) {
        m_userIdsByRoomId.erase(it);
        m_goneByRoomId.remove(roomId);
        return;
    }
    // Taking one id out of the middle of a set moves all after it: the set is made again once
    // enough have left to pay for it.
    if (gone.size() * 4 < it.value().size())
        return;
    // In a room of 8, the first leaver is only marked (4 < 8); the second makes 8 < 8 false, so
    // the 6 left are copied and counted. The count is taken while the old set and its marks still
    // exist, and the marks go last because withoutGone reads them.
    m_compactedMemberIds += it.value().size() - gone.size();
    it.value() = withoutGone(roomId, it.value());
    m_goneByRoomId.remove(roomId);
}

void UdpDatagramDispatcher::applyRoomMemberChanges(const QHash<std::pair<qint64, qint64>, bool> &changes)
{
    // By room, then user: a room's newcomers join its set in one call, in ascending order.
    QList<std::pair<qint64, qint64>> roomAndUser;
    roomAndUser.reserve(changes.size());
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        roomAndUser.append({it.key().second, it.key().first});
    std::sort(roomAndUser.begin(), roomAndUser.end());
    QList<qint64> joining;
    for (qsizetype index = 0; index < roomAndUser.size(); ++index) {
        const auto [roomId, userId] = roomAndUser.at(index);
        if (changes.value({userId, roomId}))
            joining.append(userId);
        else
            removeRoomMember(roomId, userId);
        // The last entry of a room: its leavers are already out, and its newcomers now join
        // together. If room 3 holds only user 4, and 4 leaves while 9 joins, the room is erased
        // and then created again with 9.
        if (index + 1 == roomAndUser.size() || roomAndUser.at(index + 1).first != roomId) {
            addRoomMembers(roomId, joining);
            joining.clear();
        }
    }
}

QMap<qint64, FlatSet<qint64>> UdpDatagramDispatcher::roomMemberTable() const
{
    // Only rooms with marks are filtered again. Marks exist only for rooms in the table, so the
    // assignment below adds no room.
    QMap<qint64, FlatSet<qint64>> table = m_userIdsByRoomId;
    for (auto it = m_goneByRoomId.constBegin(); it != m_goneByRoomId.constEnd(); ++it)
        table[it.key()] = withoutGone(it.key(), m_userIdsByRoomId.value(it.key()));
    return table;
}

FlatSet<qint64> UdpDatagramDispatcher::withoutGone(qint64 roomId, const FlatSet<qint64> &members) const
{
    const auto gone = m_goneByRoomId.constFind(roomId);
    if (gone == m_goneByRoomId.constEnd())
        return members;
    QList<qint64> kept;
    kept.reserve(members.size() - gone->size());
    for (const qint64 userId : members) {
        if (!gone->contains(userId))
            kept.append(userId);
    }
    // Ascending and without repeats already.
    return FlatSet<qint64>(kept);
}

bool UdpDatagramDispatcher::isListed(qint64 roomId, const FlatSet<qint64> &members, qint64 userId) const
{
    if (!members.contains(userId))
        return false;
    const auto gone = m_goneByRoomId.constFind(roomId);
    return gone == m_goneByRoomId.constEnd() || !gone->contains(userId);
}

bool UdpDatagramDispatcher::isMember(qint64 userId, qint64 roomId) const
{
    const auto it = m_userIdsByRoomId.constFind(roomId);
    return it != m_userIdsByRoomId.constEnd() && isListed(roomId, it.value(), userId);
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
        const auto gone = m_goneByRoomId.constFind(roomId);
        const QSet<qint64> *goneIds = gone == m_goneByRoomId.constEnd() ? nullptr : &gone.value();
        for (const qint64 userId : room.value()) {
            if (goneIds != nullptr && goneIds->contains(userId))
                continue;
            for (UdpConnection *candidate : m_pool->udpConnectionsByUserId(userId)) {
                if (seen.contains(candidate))
                    continue;
                // Noted before the tests, because their outcome does not depend on the room the
                // session was found through: a session turned down once is not tested again for
                // the next room.
                seen.insert(candidate);
                // This leaves out the sending session alone; other sessions of the same user can
                // still hear the frame.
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
    // Walks both sets once, which works only because both are ascending: the smaller id can't
    // appear later in the other set, so it is skipped. With {2, 5, 9} and {3, 5}, 2 is passed,
    // then 3, and 5 meets 5. An empty set meets nothing.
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
