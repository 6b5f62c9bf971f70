/*
 * Decides whether a user may write to an attachment. It goes from the attachment to its message,
 * whose author counts as the owner, and then to the requester's rights in the room. Both lookups
 * must succeed, and each failure names the id that was not found.
 */
#include "UploadAttachmentPermissionWatcher.h"

#include "Attachment.h"
#include "AttachmentEngine.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "PermissionsResolver.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"

UploadAttachmentPermissionWatcher::UploadAttachmentPermissionWatcher(
    qint64 attachmentId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_attachmentId(attachmentId)
{
    updatePermission();
}

PermissionWatcher *UploadAttachmentPermissionWatcher::clone(QObject *parent) const
{
    return new UploadAttachmentPermissionWatcher(m_attachmentId, m_requesterUserId, m_engine, parent);
}

Permission UploadAttachmentPermissionWatcher::determinePermission() const
{
    const Attachment attachment = m_engine->attachmentEngine()->attachmentByAttachmentId(m_attachmentId);
    if (attachment.isNull())
        return Permission(false, EngineErrorText::attachmentNotFoundByAttachmentId(m_attachmentId));
    const qint64 textMessageId = attachment.textMessageId();
    const TextMessage textMessage = m_engine->textMessageEngine()->textMessageByTextMessageId(textMessageId);
    // Without the message there is no author to compare with, so the request is refused even for
    // an administrator.
    if (textMessage.isNull())
        return Permission(false, EngineErrorText::textMessageNotFoundByTextMessageId(textMessageId));
    // The file rights of the room alone would let any member overwrite another member's file.
    if (textMessage.userId() != m_requesterUserId && !isRequesterActiveAdmin()
        && !isRoomModerator(textMessage.roomId())) {
        return Permission(false, QStringLiteral("The requester user is not the owner of this attachment"));
    }
    const bool inDiscussion = textMessage.isDiscussionTextMessage();
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, attachment.roomId(), m_engine);
    // Either right is enough. Administrators and moderators get here without being the author, but
    // their role does not replace the room right, which is still asked for.
    return Permission(
        permissions.canAttachOrDeleteFilesInOwnTextMessages(inDiscussion) == PermissionState::Granted
            || permissions.canSendFilesIntoRoom(inDiscussion) == PermissionState::Granted,
        QString());
}
