/*
 * Declares the Qt object that implements the interface for relations between users and rooms,
 * working through a Storage and an Engine. Writes take one relation, or delete by user, by room,
 * by pair or for a set of users in one room; reads answer with id sets, relation sets or counts.
 * Events go out through a signal of its own. The class adds no container of relations, only the
 * two pointers and a counter.
 */
#pragma once

#include "UserToRoomRelationEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class UserToRoomRelationEngineImpl : public UserToRoomRelationEngine
{
    Q_OBJECT

public:
    // The engine becomes the parent; neither pointer is owned.
    UserToRoomRelationEngineImpl(Storage *storage, Engine *engine);

    void createUserToRoomRelation(const UserToRoomRelation &userToRoomRelation) override;
    void updateUserToRoomRelation(const UserToRoomRelation &userToRoomRelation) override;
    void deleteUserToRoomRelationsByUserId(qint64 userId) override;
    void deleteUserToRoomRelationsByRoomId(qint64 roomId) override;
    void deleteUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    void deleteUserToRoomRelationsOfRoom(
        qint64 roomId, const FlatSet<qint64> &userIds, const FlatSet<qint64> &usersToNotify) override;
    FlatSet<qint64> roomIdsByUserId(qint64 userId) override;
    FlatSet<qint64> userIdsByRoomId(qint64 roomId) override;
    FlatSet<qint64> coMemberUserIdsByUserId(qint64 userId) override;
    bool isCoMember(qint64 userId, qint64 otherUserId) override;
    FlatSet<qint64> coMemberUserIdsAfter(qint64 userId, qint64 afterUserId, int limit) override;
    qsizetype memberCountByRoomId(qint64 roomId) override;
    FlatSet<qint64> memberUserIdsAfter(qint64 roomId, qint64 afterUserId, int limit) override;
    qsizetype coMemberCountBoundByUserId(qint64 userId) override;
    qint64 wholeCoMemberIdsListed() const override { return m_wholeCoMemberIdsListed; }
    UserToRoomRelation userToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    UserToRoomRelationSet userToRoomRelationsByRoomIds(const FlatSet<qint64> &roomIds) override;
    UserToRoomRelationSet userToRoomRelationsByUserId(qint64 userId) override;
    UserToRoomRelationSet userToRoomRelationsByRoomId(qint64 roomId) override;
    FlatSet<qint64> moderatorUserIdsByRoomId(qint64 roomId) override;
    UserToRoomRelationSet allUserToRoomRelations() override;
    // The position is a pair because a user can be in several rooms, so a user id alone would not
    // mark one relation.
    UserToRoomRelationSet userToRoomRelationsAfter(
        qint64 afterUserId, qint64 afterRoomId, int limit) override;

signals:
    // The event is passed by reference, so a directly connected slot must copy what it wants to
    // keep after it returns.
    void engineEvent(const EngineEvent &event);

private:
    Storage *m_storage;
    Engine *m_engine;
    // Starts at zero for each object; reading it through the const getter does not reset it.
    qint64 m_wholeCoMemberIdsListed = 0;
};

} // namespace engine_impl
