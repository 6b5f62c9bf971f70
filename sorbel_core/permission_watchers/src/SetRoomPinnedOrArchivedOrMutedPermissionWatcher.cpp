/*
 * Grants every member of an existing room and narrows the engine events that lead to another
 * evaluation. Failed lookups write their text to the log, so the permission itself carries no
 * explanation. Other events return before any lookup, which also keeps them from repeating those
 * log entries.
 */
#include "SetRoomPinnedOrArchivedOrMutedPermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "Room.h"
#include "RoomEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationUpdatedEngineEvent.h"

#include <QDebug>

SetRoomPinnedOrArchivedOrMutedPermissionWatcher::SetRoomPinnedOrArchivedOrMutedPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *SetRoomPinnedOrArchivedOrMutedPermissionWatcher::clone(QObject *parent) const
{
    return new SetRoomPinnedOrArchivedOrMutedPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission SetRoomPinnedOrArchivedOrMutedPermissionWatcher::determinePermission() const
{
    const Room room = m_engine->roomEngine()->roomByRoomId(m_roomId);
    // Checked before the membership, so that a missing room gives one log entry and not two.
    if (room.isNull()) {
        qCritical().noquote() << EngineErrorText::roomNotFoundByRoomId(m_roomId);
        return Permission(false, QString());
    }
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
            m_requesterUserId, m_roomId);
    if (relation.isNull()) {
        qCritical().noquote() << EngineErrorText::userToRoomRelationNotFound(m_requesterUserId, m_roomId);
        return Permission(false, QString());
    }
    return Permission(true, QString());
}

void SetRoomPinnedOrArchivedOrMutedPermissionWatcher::onEngineEvent(const EngineEvent &event)
{
    // Has to precede the cast below, which is unchecked and relies on the type to prove the
    // event's class.
    if (event.type() != EngineEventType::UserToRoomRelationUpdatedEngineEvent)
        return;
    if (static_cast<const UserToRoomRelationUpdatedEngineEvent &>(event).roomId() != m_roomId)
        return;
    // The event's user is not compared, so another member's update evaluates as well; changed is
    // still emitted only when the answer differs.
    updatePermission();
}
