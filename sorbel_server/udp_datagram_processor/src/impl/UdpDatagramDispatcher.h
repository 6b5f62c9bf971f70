#pragma once

#include "FlatSet.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QtGlobal>

#include <utility>

class UserToRoomRelationSet;

namespace udp_datagram_processor_impl {

class UdpConnection;
class UdpConnectionPool;

// The relay's table of room memberships and the choice of the sessions that hear a frame.
// Relay thread only.
class UdpDatagramDispatcher : public QObject
{
public:
    UdpDatagramDispatcher(UdpConnectionPool *pool, QObject *parent);

    // Replaces the whole table; every relation counts, whatever its properties.
    void setUserToRoomRelations(const UserToRoomRelationSet &relations);
    // The users are members of the room (members already are left as they are).
    void addRoomMembers(qint64 roomId, const QList<qint64> &userIds);
    // The user is no member of the room; a room left without members leaves the table. A
    // member who leaves is only marked as gone, and a room's set is made again without those
    // gone once they are a quarter of it, so that members leaving one by one cost what they
    // change, whatever their order.
    void removeRoomMember(qint64 roomId, qint64 userId);
    // Whether the user, first of each pair, is a member of the room, second; applied by room
    // and user in ascending order.
    void applyRoomMemberChanges(const QHash<std::pair<qint64, qint64>, bool> &changes);
    // A copy of the table: room id to its members' ids.
    QMap<qint64, FlatSet<qint64>> roomMemberTable() const;
    // The ids copied so far when a room's set was made again without those gone.
    qint64 compactedMemberIds() const { return m_compactedMemberIds; }

    bool isMember(qint64 userId, qint64 roomId) const;
    // The rooms of the set in which the user is a member.
    FlatSet<qint64> roomIdsWithMember(qint64 userId, const FlatSet<qint64> &roomIds) const;

    // The sessions that hear a frame that the sender sends to the rooms: the sessions of the
    // rooms' members, in room and user order, each once, whose receive set meets the rooms;
    // the sender only with its voice echo on. The rooms are taken as given: the caller has
    // left out those the sender is no member of.
    QList<UdpConnection *> recipients(UdpConnection *sender, const FlatSet<qint64> &roomIds) const;

private:
    static bool intersects(const FlatSet<qint64> &a, const FlatSet<qint64> &b);
    // Whether the user is in the room's set and not marked as gone.
    bool isListed(qint64 roomId, const FlatSet<qint64> &members, qint64 userId) const;
    // The room's set without those marked as gone.
    FlatSet<qint64> withoutGone(qint64 roomId, const FlatSet<qint64> &members) const;

    UdpConnectionPool *m_pool = nullptr;
    // Each room's members, with those who left and are not taken out of the set yet.
    QMap<qint64, FlatSet<qint64>> m_userIdsByRoomId;
    // By room: the members of its set who left.
    QHash<qint64, QSet<qint64>> m_goneByRoomId;
    qint64 m_compactedMemberIds = 0;
};

} // namespace udp_datagram_processor_impl
