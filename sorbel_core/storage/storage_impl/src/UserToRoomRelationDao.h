#pragma once

#include "FlatSet.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"

#include <QtGlobal>

// Data access to the memberships of users in rooms. Every operation throws
// DataLayerException when the database fails.
class UserToRoomRelationDao
{
public:
    virtual ~UserToRoomRelationDao() = default;

    virtual void insertOrReplaceUserToRoomRelation(const UserToRoomRelation &relation) = 0;
    virtual void deleteUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) = 0;
    virtual UserToRoomRelationSet selectUserToRoomRelationsByUserId(qint64 userId) = 0;
    virtual UserToRoomRelationSet selectUserToRoomRelationsByRoomId(qint64 roomId) = 0;
    virtual UserToRoomRelationSet selectUserToRoomRelationsByRoomIds(const FlatSet<qint64> &roomIds) = 0;
    virtual UserToRoomRelationSet selectAllUserToRoomRelations() = 0;
    // The memberships after the pair (afterUserId, afterRoomId) in ascending (user id, room id),
    // at most limit of them (every one for a negative limit): the table walked a slice at a time.
    virtual UserToRoomRelationSet selectUserToRoomRelationsAfter(
        qint64 afterUserId, qint64 afterRoomId, int limit)
        = 0;
    // The null membership when there is none.
    virtual UserToRoomRelation selectUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) = 0;
    // Every member of every room of the user, the user included (also when in no room).
    virtual FlatSet<qint64> selectCoMemberUserIdsByUserId(qint64 userId) = 0;
    // The number of the room's members.
    virtual qsizetype selectMemberCountByRoomId(qint64 roomId) = 0;
    // Whether the two users share at least one room; a user in any room shares it with himself.
    virtual bool selectIsCoMember(qint64 userId, qint64 otherUserId) = 0;
    // The ids above afterUserId of every user who shares a room with the user (the user
    // included), ascending, at most limit of them: the co-members walked a slice at a time. None
    // for a user in no room.
    virtual FlatSet<qint64> selectCoMemberUserIdsAfter(qint64 userId, qint64 afterUserId, int limit) = 0;
    // The ids above afterUserId of the room's members, ascending, at most limit of them: the
    // members walked a slice at a time.
    virtual FlatSet<qint64> selectMemberUserIdsAfter(qint64 roomId, qint64 afterUserId, int limit) = 0;
};
