/*
 * Grants reading on the sole ground that the engine holds a membership of the requester in the
 * room, without consulting the permission layers.
 */
#include "ReadRoomContentPermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

ReadRoomContentPermissionWatcher::ReadRoomContentPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    // Called here and not in the base constructor, where the override is not yet reachable and
    // m_roomId not yet set.
    updatePermission();
}

PermissionWatcher *ReadRoomContentPermissionWatcher::clone(QObject *parent) const
{
    return new ReadRoomContentPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission ReadRoomContentPermissionWatcher::determinePermission() const
{
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
            m_requesterUserId, m_roomId);
    if (relation.isNull())
        return Permission(false, EngineErrorText::userToRoomRelationNotFound(m_requesterUserId, m_roomId));
    return Permission(true, QString());
}
