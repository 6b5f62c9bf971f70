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
    virtual FlatSet<qint64> roomIdsByUserId(qint64 userId) = 0;
    virtual FlatSet<qint64> userIdsByRoomId(qint64 roomId) = 0;
    // Everybody who shares a room with the user, the user included when in any room.
    virtual FlatSet<qint64> coMemberUserIdsByUserId(qint64 userId) = 0;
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
