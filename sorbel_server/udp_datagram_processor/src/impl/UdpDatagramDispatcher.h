#pragma once

#include "FlatSet.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QtGlobal>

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
    // The user is no member of the room; a room left without members leaves the table.
    void removeRoomMember(qint64 roomId, qint64 userId);
    // A copy of the table: room id to its members' ids.
    QMap<qint64, FlatSet<qint64>> roomMemberTable() const { return m_userIdsByRoomId; }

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

    UdpConnectionPool *m_pool = nullptr;
    QMap<qint64, FlatSet<qint64>> m_userIdsByRoomId;
};

} // namespace udp_datagram_processor_impl
