/*
 * Creates, updates, deletes and looks up rooms, and clears their chat history. A refused creation
 * or update is logged and emits nothing; an accepted one is written first and announced
 * afterwards. Both ways of deleting a room end in deleteRoom, which removes the dependent rows
 * through the data-access objects and the other engines before the room itself. History is cleared
 * by turning a time range into a range of top-level message ids and deleting the discussions under
 * them, either at once or in portions.
 */
#include "RoomEngineImpl.h"

#include "AttachmentDao.h"
#include "AttachmentDownloadTaskEngine.h"
#include "AttachmentUploadTaskEngine.h"
#include "ChatHistoryClearedEngineEvent.h"
#include "DiscussionDeletionOrder.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "RoomCreatedEngineEvent.h"
#include "RoomDao.h"
#include "RoomDeletedEngineEvent.h"
#include "RoomPictureEngine.h"
#include "RoomUpdatedEngineEvent.h"
#include "Storage.h"
#include "TextMessageDao.h"
#include "TextMessageEngine.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"
#include "UserToRoomRelationEngine.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>

#include <algorithm>
#include <limits>

namespace engine_impl {

RoomEngineImpl::RoomEngineImpl(Storage *storage, Engine *engine)
    : RoomEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{ }

// The id is taken before the room exists, because createRoom needs it both in the room and in each
// relation.
qint64 RoomEngineImpl::nextRoomId()
{
    return m_storage->roomDao()->nextRoomId();
}

// All checks run before the first write, so a refused call leaves no half-made room. The room must
// be new, and it needs at least one member; each member must be a stored user, and each relation
// must name this very room.
void RoomEngineImpl::createRoom(const Room &room, const UserToRoomRelationSet &userToRoomRelations)
{
    if (room.isNull()) {
        qCritical().noquote() << "Wrong room argument:" << room.toString();
        return;
    }
    if (userToRoomRelations.isEmpty()) {
        qCritical() << "Wrong userToRoomRelations argument: is empty";
        return;
    }
    RoomDao *roomDao = m_storage->roomDao();
    // The write below would replace a stored room with the same id, so creation has to refuse it
    // here.
    if (!roomDao->selectRoomByRoomId(room.roomId()).isNull()) {
        qCritical() << "Room already exists with roomId=" << room.roomId();
        return;
    }
    UserDao *userDao = m_storage->userDao();
    for (const UserToRoomRelation &relation : userToRoomRelations) {
        if (userDao->selectUserByUserId(relation.userId()).isNull()) {
            qCritical() << "Wrong UserToRoomRelation: user not found by userId:" << relation.userId();
            return;
        }
        if (relation.roomId() != room.roomId()) {
            qCritical() << "Wrong UserToRoomRelation: userToRoomRelation.roomId() != room.roomId()";
            return;
        }
    }
    // The room goes in before the relations that refer to it. The event waits for both, so a
    // listener that looks up the members finds them.
    roomDao->insertOrReplaceRoom(room);
    UserToRoomRelationDao *relationDao = m_storage->userToRoomRelationDao();
    for (const UserToRoomRelation &relation : userToRoomRelations)
        relationDao->insertOrReplaceUserToRoomRelation(relation);
    // The first members are announced with the room only.
    RoomCreatedEngineEvent event(room.roomId());
    emit engineEvent(event);
}

void RoomEngineImpl::createPrivateRoom(qint64 firstUserId, qint64 secondUserId)
{
    // Nobody has a private room with himself, so none would ever be found again: each call
    // would add another one-member room.
    if (firstUserId == secondUserId) {
        qCritical() << "Private chat with yourself";
        return;
    }
    // A missing second user is refused before an id is taken; the first user is left to the checks
    // in createRoom.
    if (m_storage->userDao()->selectUserByUserId(secondUserId).isNull()) {
        qCritical() << QStringLiteral("User not found by user-id=%1").arg(secondUserId);
        return;
    }
    if (!findPrivateRoomByUserIds(firstUserId, secondUserId).isNull()) {
        qCritical() << "Private room already exists";
        return;
    }
    // One reading of the clock serves both time arguments, so they are equal in a new room.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The id is spent also when createRoom refuses (a missing first user).
    const qint64 roomId = nextRoomId();
    const Room room(roomId, RoomType::Private, QString(), RoomProperties(), now, now);
    UserToRoomRelationSet relations;
    relations.insert(UserToRoomRelation(firstUserId, roomId, UserToRoomRelationProperties()));
    relations.insert(UserToRoomRelation(secondUserId, roomId, UserToRoomRelationProperties()));
    createRoom(room, relations);
}

void RoomEngineImpl::updateRoom(const Room &room)
{
    RoomDao *dao = m_storage->roomDao();
    // Without this check the write would insert an unknown room, and it would have no members.
    if (dao->selectRoomByRoomId(room.roomId()).isNull()) {
        qCritical() << EngineErrorText::roomNotFoundByRoomId(room.roomId());
        return;
    }
    dao->insertOrReplaceRoom(room);
    RoomUpdatedEngineEvent event(room.roomId());
    emit engineEvent(event);
}

void RoomEngineImpl::deleteRoomByRoomId(qint64 roomId)
{
    const Room room = m_storage->roomDao()->selectRoomByRoomId(roomId);
    if (room.isNull()) {
        qCritical() << EngineErrorText::roomNotFoundByRoomId(roomId);
        return;
    }
    qDebug().noquote() << "Start deleting the room:" << room.toString();
    // Read before the cascade, which removes the relations; afterwards there would be nobody left
    // to name in the closing event.
    const FlatSet<qint64> usersToNotify
        = m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId).userIds();
    deleteRoom(room, usersToNotify, PictureStep::Delete);
}

// Finishes a deletion whose first steps the caller has done: the picture is gone, and the former
// members are passed in because their relations may no longer be there to read. With former
// members 1 and 2, and 3 joined since, users 1, 2 and 3 are notified.
void RoomEngineImpl::deleteRoomWhoseMembersLeft(qint64 roomId, const FlatSet<qint64> &formerMembers)
{
    const Room room = m_storage->roomDao()->selectRoomByRoomId(roomId);
    if (room.isNull()) {
        qCritical() << EngineErrorText::roomNotFoundByRoomId(roomId);
        return;
    }
    qDebug().noquote() << "Start deleting the room:" << room.toString();
    // Those who joined since the members were read; the set of the former members is kept as it
    // is (shared with their memberships' events) when nobody did.
    FlatSet<qint64> usersToNotify = formerMembers;
    for (const qint64 userId :
        m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId).userIds())
        usersToNotify.insert(userId);
    deleteRoom(room, usersToNotify, PictureStep::AlreadyDeleted);
}

void RoomEngineImpl::deleteRoom(
    const Room &room, const FlatSet<qint64> &usersToNotify, PictureStep pictureStep)
{
    const qint64 roomId = room.roomId();
    RoomDao *roomDao = m_storage->roomDao();
    AttachmentDao *attachmentDao = m_storage->attachmentDao();
    // Collected before the rows go: the ids are needed to find the tasks below and again for the
    // closing event.
    const FlatSet<qint64> attachmentIds
        = attachmentDao->selectAttachmentIdToLastModifiedMapByRoomId(roomId).entityIds();

    // Rows that refer to the room, or to its attachments, go before the rows they refer to.
    if (pictureStep == PictureStep::Delete)
        m_engine->roomPictureEngine()->deleteRoomPictureByRoomId(roomId);
    // Goes through the engine, not the data-access object, so that the removal of each upload task
    // is announced too.
    m_engine->attachmentUploadTaskEngine()->deleteAttachmentUploadTasksByAttachmentIds(attachmentIds);
    m_engine->attachmentDownloadTaskEngine()->deleteAttachmentDownloadTasksByAttachmentIds(attachmentIds);
    // Attachments belong to text messages as well as to the room, so they go before both.
    attachmentDao->deleteAttachmentsByRoomId(roomId);
    // One call takes all messages of the room, so the comments-first order of
    // clearChatHistoryPartly is not built here.
    m_storage->textMessageDao()->deleteTextMessagesByRoomId(roomId);
    m_engine->userToRoomRelationEngine()->deleteUserToRoomRelationsByRoomId(roomId);
    roomDao->deleteRoomByRoomId(roomId);

    // The row is read back to learn whether the deletion took effect; the event goes out only when
    // the room is really gone.
    if (!roomDao->selectRoomByRoomId(roomId).isNull()) {
        qCritical().noquote() << "Cannot delete room:" << room.toString();
        return;
    }
    qDebug().noquote() << "Room deleted successfully:" << room.toString();
    // The attachment ids let the file store remove the files of the rows removed above.
    RoomDeletedEngineEvent event(roomId, attachmentIds, usersToNotify);
    emit engineEvent(event);
}

void RoomEngineImpl::clearChatHistory(qint64 roomId, const TimeRange &timeRange)
{
    const EntityIdRange idRange = chatHistoryIdRange(roomId, timeRange);
    // Also the way out for a missing room, which chatHistoryIdRange has already logged.
    if (idRange.isNull())
        return;
    // The largest limit makes one call take the whole list, so the returned count is 0 and can be
    // dropped.
    clearChatHistoryPartly(roomId, idRange, std::numeric_limits<qsizetype>::max());
}

// Only reads. The resulting range can be handed to clearChatHistoryPartly several times, so the
// time range is looked up once and not again for each portion.
EntityIdRange RoomEngineImpl::chatHistoryIdRange(qint64 roomId, const TimeRange &timeRange)
{
    const Room room = m_storage->roomDao()->selectRoomByRoomId(roomId);
    if (room.isNull()) {
        qCritical() << EngineErrorText::roomNotFoundByRoomId(roomId);
        return EntityIdRange();
    }
    qDebug().noquote() << "Start clearing chat history in:" << room.toString();
    // The range is one of ids: a top-level message inside it goes whatever its own time.
    return m_storage->textMessageDao()->selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(roomId, timeRange);
}

// Each call builds the list afresh from the messages still stored, which is why the same range can
// be passed again. The range is compared with top-level ids only: a comment goes with the message
// it answers even when its own id lies outside. Each call that deletes something emits its own
// event, with the attachments of that portion.
qsizetype RoomEngineImpl::clearChatHistoryPartly(
    qint64 roomId, const EntityIdRange &topLevelIdRange, qsizetype maxDeletions)
{
    if (topLevelIdRange.isNull())
        return 0;
    TextMessageDao *textMessageDao = m_storage->textMessageDao();
    QList<qint64> deletionList;
    {
        const DiscussionChart chart = m_engine->textMessageEngine()->discussionChartByRoomId(roomId);
        // Shared by all top-level messages of the range, so a message reached from two of them is
        // listed, and deleted, once.
        QSet<qint64> visited;
        // Comments first, down every chain: they refer to the message they answer.
        for (const qint64 topLevelId : chart.topLevelTextMessageIds()) {
            if (topLevelIdRange.contains(topLevelId))
                appendDiscussionDeletionOrder(chart, topLevelId, &visited, &deletionList);
        }
    }
    // The copy of the chart is gone before the deletions change the cached one.
    const qsizetype remaining
        = std::max<qsizetype>(deletionList.size() - std::max<qsizetype>(maxDeletions, 1), 0);
    // Cutting off the end keeps the order valid, since comments stand before the message they
    // answer. Of 2, 4, 3, 1 cut to two, 2 and 4 go while 3 and 1 stay for the next call, and no
    // remaining comment loses its parent.
    deletionList.resize(deletionList.size() - remaining);
    if (deletionList.isEmpty())
        return 0;

    // The attachment ids are gathered while the rows still exist; the tasks and the event need
    // them.
    AttachmentDao *attachmentDao = m_storage->attachmentDao();
    QList<qint64> attachmentIdList;
    for (const qint64 textMessageId : deletionList)
        attachmentIdList.append(
            attachmentDao->selectAttachmentsByTextMessageId(textMessageId).attachmentIds().values());
    // One set for the whole portion: the upload-task engine reads all its tasks on each call, so
    // calling it once per message would repeat that read.
    const FlatSet<qint64> attachmentIds(attachmentIdList);
    m_engine->attachmentUploadTaskEngine()->deleteAttachmentUploadTasksByAttachmentIds(attachmentIds);
    m_engine->attachmentDownloadTaskEngine()->deleteAttachmentDownloadTasksByAttachmentIds(attachmentIds);
    for (const qint64 textMessageId : deletionList) {
        // The attachments refer to the message, so they go first.
        attachmentDao->deleteAttachmentsByTextMessageId(textMessageId);
        textMessageDao->deleteTextMessageByTextMessageId(textMessageId);
    }
    // Clearing the history leaves the memberships alone, so they can still be read after the
    // deletions.
    const FlatSet<qint64> usersToNotify
        = m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId).userIds();
    ChatHistoryClearedEngineEvent event(roomId, attachmentIds, usersToNotify);
    emit engineEvent(event);
    return remaining;
}

// Gives a null room for an unknown id and logs nothing, unlike the methods that change a room.
Room RoomEngineImpl::roomByRoomId(qint64 roomId)
{
    return m_storage->roomDao()->selectRoomByRoomId(roomId);
}

// Compares the memberships of both users and returns the first common room of the private type.
// With user 1 in rooms 10, 11 and 12, user 2 in 11 and 12, and only 12 private, 11 matches by id
// but is passed over and 12 is returned. A null room means there is none, which createPrivateRoom
// relies on.
Room RoomEngineImpl::findPrivateRoomByUserIds(qint64 firstUserId, qint64 secondUserId) const
{
    // Compared with himself, a user would share every room he is in, so any private room of his
    // would wrongly match.
    if (firstUserId == secondUserId)
        return Room();
    UserToRoomRelationDao *relationDao = m_storage->userToRoomRelationDao();
    const UserToRoomRelationSet firstRelations = relationDao->selectUserToRoomRelationsByUserId(firstUserId);
    const UserToRoomRelationSet secondRelations
        = relationDao->selectUserToRoomRelationsByUserId(secondUserId);
    for (const UserToRoomRelation &first : firstRelations) {
        for (const UserToRoomRelation &second : secondRelations) {
            if (first.roomId() != second.roomId())
                continue;
            // The room is read only once both users are known to be in it, which spares a read for
            // each of the other pairs.
            const Room room = m_storage->roomDao()->selectRoomByRoomId(first.roomId());
            if (room.isNull()) {
                qCritical() << "Foreign key violation. Must never happen.";
                return Room();
            }
            if (room.roomType() == RoomType::Private)
                return room;
        }
    }
    return Room();
}

// Reads all rooms and picks the wanted ones in memory, so the cost grows with the number of rooms
// stored, not with the number asked for.
RoomSet RoomEngineImpl::roomsByRoomIds(const FlatSet<qint64> &roomIds)
{
    return m_storage->roomDao()->selectAllRooms().roomsByRoomIds(roomIds);
}

// The relations give the room ids, and the rooms are then picked from the full set.
RoomSet RoomEngineImpl::roomsByUserId(qint64 userId)
{
    const FlatSet<qint64> roomIds
        = m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(userId).roomIds();
    return m_storage->roomDao()->selectAllRooms().roomsByRoomIds(roomIds);
}

// The type is checked here in memory, on top of the full read in roomsByUserId.
RoomSet RoomEngineImpl::roomsByUserIdAndRoomType(qint64 userId, const RoomType &roomType)
{
    RoomSet rooms;
    for (const Room &room : roomsByUserId(userId)) {
        if (room.roomType() == roomType)
            rooms.insert(room);
    }
    return rooms;
}

FlatSet<qint64> RoomEngineImpl::roomIdsByUserIdAndRoomType(qint64 userId, const RoomType &roomType)
{
    return roomsByUserIdAndRoomType(userId, roomType).roomIds();
}

RoomSet RoomEngineImpl::allRooms()
{
    return m_storage->roomDao()->selectAllRooms();
}

// Answered from the rooms found for the user, so each call reads his relations and all rooms. To
// test many rooms for one user, call roomsByUserId once and keep the result.
bool RoomEngineImpl::isUserRelatedToRoom(qint64 userId, qint64 roomId)
{
    return roomsByUserId(userId).roomIds().contains(roomId);
}

} // namespace engine_impl
