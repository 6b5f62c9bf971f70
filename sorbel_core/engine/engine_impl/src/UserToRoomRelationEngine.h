#pragma once

#include "FlatSet.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"

#include <QObject>
#include <QtGlobal>

// Memberships of users in rooms, with each member's own settings for the room.
// Reached through Engine; only the engine creates the implementation.
class UserToRoomRelationEngine : public QObject
{
public:
    explicit UserToRoomRelationEngine(QObject *parent)
        : QObject(parent)
    { }

    virtual void createUserToRoomRelation(const UserToRoomRelation &userToRoomRelation) = 0;
    virtual void updateUserToRoomRelation(const UserToRoomRelation &userToRoomRelation) = 0;
    virtual void deleteUserToRoomRelationsByUserId(qint64 userId) = 0;
    virtual void deleteUserToRoomRelationsByRoomId(qint64 roomId) = 0;
    virtual void deleteUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) = 0;
    // The room's memberships deleted in parts, for callers that empty a large room over several
    // calls: deletes the memberships in the room of those of userIds who are still members, in
    // ascending user id, each announced as deleteUserToRoomRelationsByRoomId announces it, with
    // usersToNotify (the room's members before the first part) as the users to notify.
    virtual void deleteUserToRoomRelationsOfRoom(
        qint64 roomId, const FlatSet<qint64> &userIds, const FlatSet<qint64> &usersToNotify)
        = 0;
    virtual FlatSet<qint64> roomIdsByUserId(qint64 userId) = 0;
    virtual FlatSet<qint64> userIdsByRoomId(qint64 roomId) = 0;
    // Everybody who shares a room with the user, the user included when in any room.
    virtual FlatSet<qint64> coMemberUserIdsByUserId(qint64 userId) = 0;
    // Whether the two users share a room: what asks about one user asks this rather than listing
    // the co-members, whose number is that of the user's rooms' members.
    virtual bool isCoMember(qint64 userId, qint64 otherUserId) = 0;
    // The co-members above afterUserId, ascending, at most limit of them: the co-members a slice
    // at a time, each slice costing its own ids.
    virtual FlatSet<qint64> coMemberUserIdsAfter(qint64 userId, qint64 afterUserId, int limit) = 0;
    virtual qsizetype memberCountByRoomId(qint64 roomId) = 0;
    // The room's members above afterUserId, ascending, at most limit of them: a large room's
    // members a slice at a time, each slice costing its own ids.
    virtual FlatSet<qint64> memberUserIdsAfter(qint64 roomId, qint64 afterUserId, int limit) = 0;
    // The members of the user's rooms counted room by room: at least the number of co-members,
    // without listing them.
    virtual qsizetype coMemberCountBoundByUserId(qint64 userId) = 0;
    // How many ids the whole co-member sets handed out so far have held, all calls together:
    // what lists every co-member at once shows here, what walks them a slice at a time does not.
    virtual qint64 wholeCoMemberIdsListed() const = 0;
    virtual UserToRoomRelation userToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) = 0;
    virtual UserToRoomRelationSet userToRoomRelationsByRoomIds(const FlatSet<qint64> &roomIds) = 0;
    virtual UserToRoomRelationSet userToRoomRelationsByUserId(qint64 userId) = 0;
    virtual UserToRoomRelationSet userToRoomRelationsByRoomId(qint64 roomId) = 0;
    virtual FlatSet<qint64> moderatorUserIdsByRoomId(qint64 roomId) = 0;
    virtual UserToRoomRelationSet allUserToRoomRelations() = 0;
    // The memberships after the pair (afterUserId, afterRoomId) in ascending (user id, room id),
    // at most limit of them (every one for a negative limit): every membership read a slice at a
    // time.
    virtual UserToRoomRelationSet userToRoomRelationsAfter(qint64 afterUserId, qint64 afterRoomId, int limit)
        = 0;
};
