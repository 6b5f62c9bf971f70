/*
 * Follows the attachment to its text message and decides by that message's room and author.
 * Administrators and moderators are granted first, the author then depends on the effective room
 * permissions, and everybody else is refused with an explanation.
 */
#include "RenameOrDeleteAttachmentPermissionWatcher.h"

#include "Attachment.h"
#include "AttachmentEngine.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "PermissionsResolver.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"

RenameOrDeleteAttachmentPermissionWatcher::RenameOrDeleteAttachmentPermissionWatcher(
    qint64 attachmentId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_attachmentId(attachmentId)
{
    updatePermission();
}

PermissionWatcher *RenameOrDeleteAttachmentPermissionWatcher::clone(QObject *parent) const
{
    return new RenameOrDeleteAttachmentPermissionWatcher(m_attachmentId, m_requesterUserId, m_engine, parent);
}

Permission RenameOrDeleteAttachmentPermissionWatcher::determinePermission() const
{
    const Attachment attachment = m_engine->attachmentEngine()->attachmentByAttachmentId(m_attachmentId);
    if (attachment.isNull())
        return Permission(false, EngineErrorText::attachmentNotFoundByAttachmentId(m_attachmentId));
    const qint64 textMessageId = attachment.textMessageId();
    const TextMessage textMessage = m_engine->textMessageEngine()->textMessageByTextMessageId(textMessageId);
    if (textMessage.isNull())
        return Permission(false, EngineErrorText::textMessageNotFoundByTextMessageId(textMessageId));
    // The administrator test comes first and ends the condition, so an administrator outside the
    // room is granted without the moderator lookup, which would log his missing membership.
    if (isRequesterActiveAdmin() || isRoomModerator(textMessage.roomId()))
        return Permission(true, QString());
    if (textMessage.userId() == m_requesterUserId) {
        // Authorship alone is not enough: the resolver denies everything to an author who has left
        // the room or is not Active.
        const RoomPermissions permissions
            = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, attachment.roomId(), m_engine);
        // The flag picks between the main thread and discussions. An author refused here gets no
        // explanation.
        return Permission(
            permissions.canAttachOrDeleteFilesInOwnTextMessages(textMessage.isDiscussionTextMessage())
                == PermissionState::Granted,
            QString());
    }
    return Permission(false, QStringLiteral("The requester user is not the owner of this attachment"));
}
