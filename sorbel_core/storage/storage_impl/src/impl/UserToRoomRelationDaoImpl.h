/*
 * Declares the storage of user-to-room relations behind the UserToRoomRelationDao interface. Rows
 * can be written or deleted one at a time and read by user, by room, by set of rooms or in limited
 * batches that take the last key as their start. The co-member and member-count reads answer with
 * ids, a number or a bool instead of relations.
 */
#pragma once

#include "UserToRoomRelationDao.h"

namespace storage_impl {

class DaoContext;

// Table USER_TO_ROOM_RELATION.
class UserToRoomRelationDaoImpl : public UserToRoomRelationDao
{
public:
    // Creates the table and its indexes when missing.
    explicit UserToRoomRelationDaoImpl(DaoContext *daoContext);

    void insertOrReplaceUserToRoomRelation(const UserToRoomRelation &relation) override;
    void deleteUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByUserId(qint64 userId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByRoomId(qint64 roomId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByRoomIds(const FlatSet<qint64> &roomIds) override;
    UserToRoomRelationSet selectAllUserToRoomRelations() override;
    UserToRoomRelationSet selectUserToRoomRelationsAfter(
        qint64 afterUserId, qint64 afterRoomId, int limit) override;
    UserToRoomRelation selectUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    FlatSet<qint64> selectCoMemberUserIdsByUserId(qint64 userId) override;
    qsizetype selectMemberCountByRoomId(qint64 roomId) override;
    bool selectIsCoMember(qint64 userId, qint64 otherUserId) override;
    FlatSet<qint64> selectCoMemberUserIdsAfter(qint64 userId, qint64 afterUserId, int limit) override;
    FlatSet<qint64> selectMemberUserIdsAfter(qint64 roomId, qint64 afterUserId, int limit) override;

private:
    // Held as a raw pointer, and no destructor is declared here that would release it.
    DaoContext *m_daoContext;
};

} // namespace storage_impl
