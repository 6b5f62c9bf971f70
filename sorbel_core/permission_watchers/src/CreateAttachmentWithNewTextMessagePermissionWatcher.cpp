/*
 * Decides whether the requester may send a file along with a message that is not stored yet, so
 * the check has a room and a place in it to go by, but no message id. Membership is looked up
 * first, then the effective room permissions for the top level or for discussions.
 */
#include "CreateAttachmentWithNewTextMessagePermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "PermissionsResolver.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

CreateAttachmentWithNewTextMessagePermissionWatcher::CreateAttachmentWithNewTextMessagePermissionWatcher(
    qint64 roomId, bool inDiscussion, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
    , m_inDiscussion(inDiscussion)
{
    updatePermission();
}

PermissionWatcher *CreateAttachmentWithNewTextMessagePermissionWatcher::clone(QObject *parent) const
{
    return new CreateAttachmentWithNewTextMessagePermissionWatcher(
        m_roomId, m_inDiscussion, m_requesterUserId, m_engine, parent);
}

Permission CreateAttachmentWithNewTextMessagePermissionWatcher::determinePermission() const
{
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
            m_requesterUserId, m_roomId);
    // A missing membership gets its own explanation; a refusal by the room permissions below comes
    // with an empty one.
    if (relation.isNull())
        return Permission(false, EngineErrorText::userToRoomRelationNotFound(m_requesterUserId, m_roomId));
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, m_roomId, m_engine);
    return Permission(
        permissions.canSendFilesIntoRoom(m_inDiscussion) == PermissionState::Granted, QString());
}
