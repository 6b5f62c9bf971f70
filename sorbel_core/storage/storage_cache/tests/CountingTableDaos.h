/*
 * In-memory tables that implement six data-access interfaces on top of one small base for counting
 * and failing. An override passes through enter() before it uses the rows, either directly or
 * through another override it is built on. Some membership reads do both, so one outer call can
 * raise the counter twice. The rows are public, which lets a test fill or inspect a table without
 * adding to its count.
 */
#pragma once

#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUploadTaskDao.h"
#include "RoomDao.h"
#include "ServerPropertyDao.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"

#include "exceptions/DataLayerException.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <algorithm>
#include <utility>

// Table stand-ins for the cache tests: each holds its rows in memory, counts every call that
// reaches it (m_calls) and throws DataLayerException from any call while m_failing is set, as
// the SQLite objects do when the database fails. A failed write changes nothing.
namespace counting_daos {

// Mixed in as a second base beside the interface, so each table object has its own counter and its
// own failure switch.
class CountingDao
{
public:
    // One counter for all operations of the table. Nothing here sets it back, so a test compares
    // it with an earlier reading or assigns it.
    int m_calls = 0;
    // Clearing it makes the table work again with the rows it had before the failure.
    bool m_failing = false;

protected:
    // Has to run before an override changes anything; that order is what keeps a failed write from
    // altering rows. The counter goes up before the throw, so three failing calls still add 3.
    void enter()
    {
        ++m_calls;
        if (m_failing)
            throw DataLayerException(QStringLiteral("CountingDao"), QStringLiteral("database is locked"));
    }
};

class UserTable : public UserDao, public CountingDao
{
public:
    qint64 nextUserId() override
    {
        enter();
        // The first id is 1. The counter does not look at m_rows: inserting a user with id 5
        // directly does not move it, and a later call can return 5 again. A failing call uses up
        // no id.
        return ++m_lastId;
    }
    void insertOrReplaceUser(const User &user) override
    {
        enter();
        m_rows.insert(user.userId(), user);
    }
    void deleteUserByUserId(qint64 userId) override
    {
        enter();
        m_rows.remove(userId);
    }
    // An unknown id gives a default-constructed User rather than an error.
    User selectUserByUserId(qint64 userId) override
    {
        enter();
        return m_rows.value(userId);
    }
    // Scans in ascending id order and returns the first exact, case-sensitive match, so if two
    // rows share a name the lower id wins.
    User selectUserByUserName(const QString &userName) override
    {
        enter();
        // as_const keeps the loop from detaching the implicitly shared map, which would copy it
        // whenever its data is shared.
        for (const User &user : std::as_const(m_rows)) {
            if (user.userName() == userName)
                return user;
        }
        return User();
    }
    UserSet selectAllUsers() override
    {
        enter();
        return UserSet(m_rows.values());
    }
    // Has no enter() of its own because selectAllUsers() already counts the call; a second one
    // would count it twice.
    UserSet selectUsersByIsAdmin(bool isAdmin) override { return selectAllUsers().usersByIsAdmin(isAdmin); }
    bool hasAnyUser() override
    {
        enter();
        return !m_rows.isEmpty();
    }
    // Gives one page of users in ascending id order. With ids 1, 2 and 5, afterUserId 2 and limit
    // 10 it returns only 5, because upperBound starts at the first key strictly greater. Passing
    // the last id of a page gets the next one. A limit of 0 gives an empty set, and a negative
    // limit never equals the size, so it reads to the end.
    UserSet selectUsersAfterUserId(qint64 afterUserId, int limit) override
    {
        enter();
        QList<User> users;
        for (auto it = m_rows.upperBound(afterUserId); it != m_rows.cend() && users.size() != limit; ++it)
            users.append(it.value());
        return UserSet(users);
    }

    QMap<qint64, User> m_rows;
    qint64 m_lastId = 0;
};

class RoomTable : public RoomDao, public CountingDao
{
public:
    qint64 nextRoomId() override
    {
        enter();
        // Kept apart from the rows, like the user id counter: rooms inserted with explicit ids do
        // not advance it.
        return ++m_lastId;
    }
    void insertOrReplaceRoom(const Room &room) override
    {
        enter();
        m_rows.insert(room.roomId(), room);
    }
    Room selectRoomByRoomId(qint64 roomId) override
    {
        enter();
        return m_rows.value(roomId);
    }
    RoomSet selectAllRooms() override
    {
        enter();
        return RoomSet(m_rows.values());
    }
    // Removes the room's row alone. Memberships live in a separate table object and stay there
    // until a test deletes them. An unknown id is no error.
    void deleteRoomByRoomId(qint64 roomId) override
    {
        enter();
        m_rows.remove(roomId);
    }

    QMap<qint64, Room> m_rows;
    qint64 m_lastId = 0;
};

// Holds the memberships in one set and answers the filtered reads by going through it, so their
// cost grows with the whole table and not with the result.
class MembershipTable : public UserToRoomRelationDao, public CountingDao
{
public:
    void insertOrReplaceUserToRoomRelation(const UserToRoomRelation &relation) override
    {
        enter();
        m_rows.insert(relation);
    }
    void deleteUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) override
    {
        enter();
        m_rows.removeByUserIdAndRoomId(userId, roomId);
    }
    UserToRoomRelationSet selectUserToRoomRelationsByUserId(qint64 userId) override
    {
        enter();
        QList<UserToRoomRelation> relations;
        for (const UserToRoomRelation &relation : m_rows) {
            if (relation.userId() == userId)
                relations.append(relation);
        }
        return UserToRoomRelationSet(relations);
    }
    // Counted once, inside the read for several rooms that it calls.
    UserToRoomRelationSet selectUserToRoomRelationsByRoomId(qint64 roomId) override
    {
        return selectUserToRoomRelationsByRoomIds({roomId});
    }
    // An empty set of rooms matches nothing but still counts as a call.
    UserToRoomRelationSet selectUserToRoomRelationsByRoomIds(const FlatSet<qint64> &roomIds) override
    {
        enter();
        QList<UserToRoomRelation> relations;
        for (const UserToRoomRelation &relation : m_rows) {
            if (roomIds.contains(relation.roomId()))
                relations.append(relation);
        }
        return UserToRoomRelationSet(relations);
    }
    UserToRoomRelationSet selectAllUserToRoomRelations() override
    {
        enter();
        // Adds the full table size on each whole read, after enter(), so a failed read adds
        // nothing.
        m_rowsRead += m_rows.size();
        return m_rows;
    }
    // Returns the page of memberships that follows a given position, at most limit rows. The
    // result is the next page in order only if m_rows iterates by ascending user id and then room
    // id, because the loop stops as soon as the page is full.
    UserToRoomRelationSet selectUserToRoomRelationsAfter(
        qint64 afterUserId, qint64 afterRoomId, int limit) override
    {
        enter();
        QList<UserToRoomRelation> relations;
        for (const UserToRoomRelation &relation : m_rows) {
            if (relations.size() == limit)
                break;
            // Pairs compare by user id first and by room id on a tie. After (2, 7), both (2, 8)
            // and (3, 1) qualify, while (2, 7) itself and (1, 9) do not.
            if (std::pair(relation.userId(), relation.roomId()) > std::pair(afterUserId, afterRoomId))
                relations.append(relation);
        }
        m_rowsRead += relations.size();
        return UserToRoomRelationSet(relations);
    }
    UserToRoomRelation selectUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) override
    {
        enter();
        return m_rows.relationByUserIdAndRoomId(userId, roomId);
    }
    // Raises the counter by 2: once here and once in the read of the user's own memberships. The
    // result includes userId itself when that user is in a room, since its own rows match too.
    FlatSet<qint64> selectCoMemberUserIdsByUserId(qint64 userId) override
    {
        enter();
        FlatSet<qint64> userIds;
        const FlatSet<qint64> roomIds = selectUserToRoomRelationsByUserId(userId).roomIds();
        for (const UserToRoomRelation &relation : m_rows) {
            if (roomIds.contains(relation.roomId()))
                userIds.insert(relation.userId());
        }
        return userIds;
    }
    qsizetype selectMemberCountByRoomId(qint64 roomId) override
    {
        enter();
        return std::count_if(m_rows.begin(), m_rows.end(),
            [roomId](const UserToRoomRelation &relation) { return relation.roomId() == roomId; });
    }
    // Also adds 2 to the counter. A user without rooms has no co-members, and a user with a room
    // counts as its own co-member.
    bool selectIsCoMember(qint64 userId, qint64 otherUserId) override
    {
        enter();
        const FlatSet<qint64> roomIds = selectUserToRoomRelationsByUserId(userId).roomIds();
        return std::any_of(m_rows.begin(), m_rows.end(), [&](const UserToRoomRelation &relation) {
            return relation.userId() == otherUserId && roomIds.contains(relation.roomId());
        });
    }
    // Reads all members of the room and then cuts the page, so it adds 1 to the counter and leaves
    // m_rowsRead alone. For members 3, 4 and 9, afterUserId 3 and limit 1 it returns one id
    // greater than 3.
    FlatSet<qint64> selectMemberUserIdsAfter(qint64 roomId, qint64 afterUserId, int limit) override
    {
        QList<qint64> userIds;
        for (const qint64 userId : selectUserToRoomRelationsByRoomId(roomId).userIds()) {
            if (userId > afterUserId && userIds.size() < limit)
                userIds.append(userId);
        }
        return FlatSet<qint64>(userIds);
    }
    // Cuts its page from the full co-member set, so it adds the same 2 to the counter as that read
    // does.
    FlatSet<qint64> selectCoMemberUserIdsAfter(qint64 userId, qint64 afterUserId, int limit) override
    {
        QList<qint64> userIds;
        for (const qint64 coMemberUserId : selectCoMemberUserIdsByUserId(userId)) {
            if (coMemberUserId > afterUserId && userIds.size() < limit)
                userIds.append(coMemberUserId);
        }
        return FlatSet<qint64>(userIds);
    }

    UserToRoomRelationSet m_rows;
    // The memberships handed out by the whole read and the walk.
    qsizetype m_rowsRead = 0;
};

class ServerPropertyTable : public ServerPropertyDao, public CountingDao
{
public:
    void insertOrReplaceServerProperty(const ServerProperty &serverProperty) override
    {
        enter();
        // The key is the type's number held in a quint8, which leaves one row per type: storing a
        // property again replaces the earlier one.
        m_rows.insert(serverProperty.type().intValue(), serverProperty);
    }
    ServerProperty selectServerPropertyByType(const ServerPropertyType &type) override
    {
        enter();
        // A type that was not stored gives a default-constructed ServerProperty.
        return m_rows.value(type.intValue());
    }

    QHash<quint8, ServerProperty> m_rows;
};

// Keyed by attachment id, so an attachment has at most one upload task here and a second insert
// replaces the first.
class UploadTaskTable : public AttachmentUploadTaskDao, public CountingDao
{
public:
    void insertOrReplaceAttachmentUploadTask(const AttachmentUploadTask &task) override
    {
        enter();
        m_rows.insert(task.attachmentId(), task);
    }
    void deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId) override
    {
        enter();
        m_rows.remove(attachmentId);
    }
    AttachmentUploadTask selectAttachmentUploadTaskByAttachmentId(qint64 attachmentId) override
    {
        enter();
        return m_rows.value(attachmentId);
    }
    // The tasks come in ascending attachment id order, because QMap keeps its keys sorted, and not
    // in the order they were inserted.
    QList<AttachmentUploadTask> selectAllAttachmentUploadTasks() override
    {
        enter();
        return m_rows.values();
    }

    QMap<qint64, AttachmentUploadTask> m_rows;
};

// Independent of the upload table: an attachment may have a row in both, and one table can be set
// to fail while the other keeps working.
class DownloadTaskTable : public AttachmentDownloadTaskDao, public CountingDao
{
public:
    void insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask &task) override
    {
        enter();
        m_rows.insert(task.attachmentId(), task);
    }
    void deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) override
    {
        enter();
        m_rows.remove(attachmentId);
    }
    // Returns a default-constructed task when the attachment has none.
    AttachmentDownloadTask selectAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) override
    {
        enter();
        return m_rows.value(attachmentId);
    }
    QList<AttachmentDownloadTask> selectAllAttachmentDownloadTasks() override
    {
        enter();
        return m_rows.values();
    }

    QMap<qint64, AttachmentDownloadTask> m_rows;
};

} // namespace counting_daos
