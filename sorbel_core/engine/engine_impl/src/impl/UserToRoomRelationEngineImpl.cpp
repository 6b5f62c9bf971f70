/*
 * Manages which users belong to which rooms, with one relation per pair of user id and room id.
 * Create and update look the pair up before they write, and each relation created, updated or
 * deleted gets its own event. Deletion events also name the users to notify, who are determined
 * before the rows go, because the table can no longer tell afterwards. Whole co-member sets come
 * from coMemberUserIdsByUserId, which adds their size to a running total; the paged and counting
 * reads leave that total alone.
 */
#include "UserToRoomRelationEngineImpl.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "Storage.h"
#include "UserToRoomRelationCreatedEngineEvent.h"
#include "UserToRoomRelationDao.h"
#include "UserToRoomRelationDeletedEngineEvent.h"
#include "UserToRoomRelationUpdatedEngineEvent.h"

#include <QDebug>

namespace engine_impl {

UserToRoomRelationEngineImpl::UserToRoomRelationEngineImpl(Storage *storage, Engine *engine)
    : UserToRoomRelationEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{ }

void UserToRoomRelationEngineImpl::createUserToRoomRelation(const UserToRoomRelation &userToRoomRelation)
{
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    const qint64 userId = userToRoomRelation.userId();
    const qint64 roomId = userToRoomRelation.roomId();
    // The write below replaces an existing row, so without this check a second create would
    // overwrite the properties of a stored relation, such as the moderator flag. Changing them is
    // left to updateUserToRoomRelation.
    if (!dao->selectUserToRoomRelationByUserIdAndRoomId(userId, roomId).isNull()) {
        qCritical() << "UserToRoomRelation already exists";
        return;
    }
    // A missing user or room is refused by the table's foreign keys (DataLayerException).
    dao->insertOrReplaceUserToRoomRelation(userToRoomRelation);
    UserToRoomRelationCreatedEngineEvent event(userId, roomId);
    emit engineEvent(event);
}

void UserToRoomRelationEngineImpl::updateUserToRoomRelation(const UserToRoomRelation &userToRoomRelation)
{
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    const qint64 userId = userToRoomRelation.userId();
    const qint64 roomId = userToRoomRelation.roomId();
    // The counterpart of the check in createUserToRoomRelation: the write would otherwise add a
    // missing relation and announce it as an update.
    if (dao->selectUserToRoomRelationByUserIdAndRoomId(userId, roomId).isNull()) {
        qCritical() << EngineErrorText::userToRoomRelationNotFound(userId, roomId);
        return;
    }
    // Written and announced also when nothing changed.
    dao->insertOrReplaceUserToRoomRelation(userToRoomRelation);
    UserToRoomRelationUpdatedEngineEvent event(userId, roomId);
    emit engineEvent(event);
}

void UserToRoomRelationEngineImpl::deleteUserToRoomRelationsByUserId(qint64 userId)
{
    // Determined once, before the loop, so that all events name the same users. If the user shares
    // room 1 with user 2 and room 2 with user 3, asking again after room 1 is deleted would no
    // longer find user 2.
    const FlatSet<qint64> usersToNotify
        = m_engine->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId);
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    const UserToRoomRelationSet relations = dao->selectUserToRoomRelationsByUserId(userId);
    for (const UserToRoomRelation &relation : relations) {
        dao->deleteUserToRoomRelationByUserIdAndRoomId(relation.userId(), relation.roomId());
        UserToRoomRelationDeletedEngineEvent event(relation.userId(), relation.roomId(), usersToNotify);
        // Emitted while the later relations are still stored: with three relations, a listener
        // called directly by the first event still finds two in the table.
        emit engineEvent(event);
    }
}

void UserToRoomRelationEngineImpl::deleteUserToRoomRelationsByRoomId(qint64 roomId)
{
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    // Every event names the members the room had at the start, the deleted ones included.
    const UserToRoomRelationSet relations = dao->selectUserToRoomRelationsByRoomId(roomId);
    const FlatSet<qint64> usersToNotify = relations.userIds();
    for (const UserToRoomRelation &relation : relations) {
        dao->deleteUserToRoomRelationByUserIdAndRoomId(relation.userId(), relation.roomId());
        UserToRoomRelationDeletedEngineEvent event(relation.userId(), relation.roomId(), usersToNotify);
        emit engineEvent(event);
    }
}

// Takes the recipients from the caller instead of determining them, so a room can be emptied in
// portions with the same recipients throughout. For members 1 to 4, one call can delete 1 and 2
// and the next 3 and 4, both passing all four as usersToNotify.
void UserToRoomRelationEngineImpl::deleteUserToRoomRelationsOfRoom(
    qint64 roomId, const FlatSet<qint64> &userIds, const FlatSet<qint64> &usersToNotify)
{
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    for (const qint64 userId : userIds) {
        // A member who left since the room's members were read has nothing to delete.
        if (dao->selectUserToRoomRelationByUserIdAndRoomId(userId, roomId).isNull())
            continue;
        dao->deleteUserToRoomRelationByUserIdAndRoomId(userId, roomId);
        UserToRoomRelationDeletedEngineEvent event(userId, roomId, usersToNotify);
        emit engineEvent(event);
    }
}

void UserToRoomRelationEngineImpl::deleteUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    // A missing relation is logged as an error here, whereas deleteUserToRoomRelationsOfRoom
    // passes over it silently.
    if (dao->selectUserToRoomRelationByUserIdAndRoomId(userId, roomId).isNull()) {
        qCritical() << EngineErrorText::userToRoomRelationNotFound(userId, roomId);
        return;
    }
    // The user's co-members across all his rooms, not only this room's members.
    const FlatSet<qint64> usersToNotify
        = m_engine->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId);
    // Must follow the co-member query: this relation may be the user's only link to some of the
    // people to notify.
    dao->deleteUserToRoomRelationByUserIdAndRoomId(userId, roomId);
    UserToRoomRelationDeletedEngineEvent event(userId, roomId, usersToNotify);
    emit engineEvent(event);
}

FlatSet<qint64> UserToRoomRelationEngineImpl::roomIdsByUserId(qint64 userId)
{
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(userId).roomIds();
}

FlatSet<qint64> UserToRoomRelationEngineImpl::userIdsByRoomId(qint64 roomId)
{
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId).userIds();
}

FlatSet<qint64> UserToRoomRelationEngineImpl::coMemberUserIdsByUserId(qint64 userId)
{
    FlatSet<qint64> coMemberUserIds
        = m_storage->userToRoomRelationDao()->selectCoMemberUserIdsByUserId(userId);
    // Adds up ids, not calls: a set of 3 and a set of 200 raise the total by 203. The deletions
    // above fetch their recipients through this method, so those sets count as well.
    m_wholeCoMemberIdsListed += coMemberUserIds.size();
    return coMemberUserIds;
}

bool UserToRoomRelationEngineImpl::isCoMember(qint64 userId, qint64 otherUserId)
{
    // Answers for one pair without listing the co-members, and so adds nothing to the total.
    return m_storage->userToRoomRelationDao()->selectIsCoMember(userId, otherUserId);
}

FlatSet<qint64> UserToRoomRelationEngineImpl::coMemberUserIdsAfter(
    qint64 userId, qint64 afterUserId, int limit)
{
    // A limited part of the co-members is not counted either; the total covers whole sets only.
    return m_storage->userToRoomRelationDao()->selectCoMemberUserIdsAfter(userId, afterUserId, limit);
}

qsizetype UserToRoomRelationEngineImpl::memberCountByRoomId(qint64 roomId)
{
    return m_storage->userToRoomRelationDao()->selectMemberCountByRoomId(roomId);
}

FlatSet<qint64> UserToRoomRelationEngineImpl::memberUserIdsAfter(qint64 roomId, qint64 afterUserId, int limit)
{
    return m_storage->userToRoomRelationDao()->selectMemberUserIdsAfter(roomId, afterUserId, limit);
}

// An upper bound on the number of co-members, made from one member count per room without listing
// ids. Rooms with 5 and 8 members give 13, though there are at most 4 + 7 = 11 other people: the
// user himself is counted in each room, and someone who shares both rooms is counted twice. A user
// without rooms gets 0.
qsizetype UserToRoomRelationEngineImpl::coMemberCountBoundByUserId(qint64 userId)
{
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    qsizetype bound = 0;
    for (const UserToRoomRelation &membership : dao->selectUserToRoomRelationsByUserId(userId))
        bound += dao->selectMemberCountByRoomId(membership.roomId());
    return bound;
}

UserToRoomRelation UserToRoomRelationEngineImpl::userToRoomRelationByUserIdAndRoomId(
    qint64 userId, qint64 roomId)
{
    // A pair that is not stored gives the null relation, which callers have to check for before
    // using the result.
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationByUserIdAndRoomId(userId, roomId);
}

UserToRoomRelationSet UserToRoomRelationEngineImpl::userToRoomRelationsByRoomIds(
    const FlatSet<qint64> &roomIds)
{
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomIds(roomIds);
}

UserToRoomRelationSet UserToRoomRelationEngineImpl::userToRoomRelationsByUserId(qint64 userId)
{
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(userId);
}

UserToRoomRelationSet UserToRoomRelationEngineImpl::userToRoomRelationsByRoomId(qint64 roomId)
{
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId);
}

FlatSet<qint64> UserToRoomRelationEngineImpl::moderatorUserIdsByRoomId(qint64 roomId)
{
    // Filters the room's relations here, so the cost follows the number of members rather than of
    // moderators. An empty result does not tell a room without moderators from a room without
    // members.
    FlatSet<qint64> moderatorUserIds;
    const UserToRoomRelationSet relations
        = m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId);
    for (const UserToRoomRelation &relation : relations) {
        if (relation.properties().m_isModerator)
            moderatorUserIds.insert(relation.userId());
    }
    return moderatorUserIds;
}

UserToRoomRelationSet UserToRoomRelationEngineImpl::allUserToRoomRelations()
{
    return m_storage->userToRoomRelationDao()->selectAllUserToRoomRelations();
}

UserToRoomRelationSet UserToRoomRelationEngineImpl::userToRoomRelationsAfter(
    qint64 afterUserId, qint64 afterRoomId, int limit)
{
    // The position is a pair because a user in several rooms has several relations and a page may
    // end between them. After a page that ends with user 7 in room 2, the next call passes 7 and
    // 2; the user id alone would not say which of his rooms were already read.
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsAfter(
        afterUserId, afterRoomId, limit);
}

} // namespace engine_impl
