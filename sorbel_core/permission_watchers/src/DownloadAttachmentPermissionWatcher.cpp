/*
 * Decides whether the requester may read a list of attachments as a whole. Each id leads to its
 * attachment, that to its room, and the room to the requester's membership; neither role nor room
 * permissions are consulted. One failure denies the whole list.
 */
#include "DownloadAttachmentPermissionWatcher.h"

#include "Attachment.h"
#include "AttachmentEngine.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

DownloadAttachmentPermissionWatcher::DownloadAttachmentPermissionWatcher(
    const QList<qint64> &attachmentIds, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_attachmentIds(attachmentIds)
{
    updatePermission();
}

// Wraps the id in a list of one, so that clone() and the check deal with a single form.
DownloadAttachmentPermissionWatcher::DownloadAttachmentPermissionWatcher(
    qint64 attachmentId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : DownloadAttachmentPermissionWatcher(QList<qint64> {attachmentId}, requesterUserId, engine, parent)
{ }

PermissionWatcher *DownloadAttachmentPermissionWatcher::clone(QObject *parent) const
{
    return new DownloadAttachmentPermissionWatcher(m_attachmentIds, m_requesterUserId, m_engine, parent);
}

Permission DownloadAttachmentPermissionWatcher::determinePermission() const
{
    AttachmentEngine *attachments = m_engine->attachmentEngine();
    UserToRoomRelationEngine *relations = m_engine->userToRoomRelationEngine();
    // With ids 5, 7 and 9 where 7 is not found, the denial names 7, and 9 is not looked up.
    for (const qint64 attachmentId : m_attachmentIds) {
        const Attachment attachment = attachments->attachmentByAttachmentId(attachmentId);
        if (attachment.isNull())
            return Permission(false, EngineErrorText::attachmentNotFoundByAttachmentId(attachmentId));
        const qint64 roomId = attachment.roomId();
        if (relations->userToRoomRelationByUserIdAndRoomId(m_requesterUserId, roomId).isNull())
            return Permission(false, EngineErrorText::userToRoomRelationNotFound(m_requesterUserId, roomId));
    }
    // Also reached with an empty list, which is therefore granted.
    return Permission(true, QString());
}
