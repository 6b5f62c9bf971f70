/*
 * Decides whether the requester may add a file to a text message that is already stored. The
 * message leads to its room, the room to the requester's membership, and then role or authorship
 * settles the answer. An author also passes through a local UpdateTextMessagePermissionWatcher, so
 * the rules for editing a message apply here too. The inherited updatePermission() runs the check
 * at construction and again on engine events.
 */
#include "CreateAttachmentForExistingTextMessagePermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "PermissionsResolver.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "UpdateTextMessagePermissionWatcher.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

CreateAttachmentForExistingTextMessagePermissionWatcher::
    CreateAttachmentForExistingTextMessagePermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
{
    // A virtual call made here reaches this class's determinePermission(), but not one overridden
    // further down.
    updatePermission();
}

PermissionWatcher *CreateAttachmentForExistingTextMessagePermissionWatcher::clone(QObject *parent) const
{
    return new CreateAttachmentForExistingTextMessagePermissionWatcher(
        m_textMessageId, m_requesterUserId, m_engine, parent);
}

Permission CreateAttachmentForExistingTextMessagePermissionWatcher::determinePermission() const
{
    const TextMessage textMessage
        = m_engine->textMessageEngine()->textMessageByTextMessageId(m_textMessageId);
    if (textMessage.isNull())
        return Permission(false, EngineErrorText::textMessageNotFoundByTextMessageId(m_textMessageId));
    const qint64 roomId = textMessage.roomId();
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
            m_requesterUserId, roomId);
    // Membership is checked before the role, so an administrator outside the room is denied as
    // well.
    if (relation.isNull())
        return Permission(false, EngineErrorText::userToRoomRelationNotFound(m_requesterUserId, roomId));
    if (isRequesterActiveAdmin() || relation.properties().m_isModerator)
        return Permission(true, QString());
    if (textMessage.userId() == m_requesterUserId) {
        // A local watcher, asked once and destroyed with the block; its own explanation is
        // replaced by the text below.
        const UpdateTextMessagePermissionWatcher update(m_textMessageId, m_requesterUserId, m_engine);
        if (update.permission().isDenied()) {
            return Permission(false,
                QStringLiteral(
                    "Since there is no permission to update a text message, there is no permission "
                    "to add an attachment to it."));
        }
        const RoomPermissions permissions
            = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, roomId, m_engine);
        // Being the author and allowed to edit is not enough; the room must also grant attaching
        // files, and any state but Granted denies.
        return Permission(
            permissions.canAttachOrDeleteFilesInOwnTextMessages(textMessage.isDiscussionTextMessage())
                == PermissionState::Granted,
            QString());
    }
    return Permission(false, QStringLiteral("Requester is not the owner of this text message"));
}
