/*
 * Reduces a list of rooms to one answer by building a single-room watcher for each in turn, with
 * the same user, requester and flag, and passing on a denial with its text unchanged.
 */
#include "AddUserToPublicRoomsPermissionWatcher.h"

#include "AddUserToPublicRoomPermissionWatcher.h"

AddUserToPublicRoomsPermissionWatcher::AddUserToPublicRoomsPermissionWatcher(qint64 userId,
    const QList<qint64> &roomIds, bool skipUserCheck, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_userId(userId)
    , m_roomIds(roomIds)
    , m_skipUserCheck(skipUserCheck)
{
    updatePermission();
}

PermissionWatcher *AddUserToPublicRoomsPermissionWatcher::clone(QObject *parent) const
{
    return new AddUserToPublicRoomsPermissionWatcher(
        m_userId, m_roomIds, m_skipUserCheck, m_requesterUserId, m_engine, parent);
}

Permission AddUserToPublicRoomsPermissionWatcher::determinePermission() const
{
    for (const qint64 roomId : m_roomIds) {
        const AddUserToPublicRoomPermissionWatcher add(
            m_userId, roomId, m_skipUserCheck, m_requesterUserId, m_engine);
        // With rooms 10, 11 and 12 and a refusal for 11, room 12 is not evaluated.
        if (add.permission().isDenied())
            return add.permission();
    }
    // An empty list gets here without any check and is allowed.
    return Permission(true, QString());
}
