/*
 * Decides whether the requester may delete a stored text message. The message supplies the room
 * and the author; an active administrator or a moderator of that room passes at once, and
 * otherwise only the author goes on to the effective room permissions.
 */
#include "DeleteTextMessagePermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "PermissionsResolver.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"

DeleteTextMessagePermissionWatcher::DeleteTextMessagePermissionWatcher(
    qint64 textMessageId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
{
    updatePermission();
}

PermissionWatcher *DeleteTextMessagePermissionWatcher::clone(QObject *parent) const
{
    return new DeleteTextMessagePermissionWatcher(m_textMessageId, m_requesterUserId, m_engine, parent);
}

Permission DeleteTextMessagePermissionWatcher::determinePermission() const
{
    const TextMessage textMessage
        = m_engine->textMessageEngine()->textMessageByTextMessageId(m_textMessageId);
    if (textMessage.isNull())
        return Permission(false, EngineErrorText::textMessageNotFoundByTextMessageId(m_textMessageId));
    const qint64 roomId = textMessage.roomId();
    // The administrator test comes first and short-circuits, so an administrator outside the room
    // is granted without isRoomModerator() logging a missing membership.
    if (isRequesterActiveAdmin() || isRoomModerator(roomId))
        return Permission(true, QString());
    // Authorship alone grants nothing; the room can still withhold the right.
    if (textMessage.userId() == m_requesterUserId) {
        const RoomPermissions permissions
            = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, roomId, m_engine);
        return Permission(permissions.canEditOrDeleteOwnTextMessages(textMessage.isDiscussionTextMessage())
                == PermissionState::Granted,
            QString());
    }
    return Permission(false, QStringLiteral("Requester is not the owner of this text message"));
}
