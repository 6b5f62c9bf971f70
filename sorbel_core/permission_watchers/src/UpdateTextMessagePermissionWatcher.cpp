/*
 * Decides whether a user may edit a message and, if asked, change its type. The message is looked
 * up first, then come the rules for a type change, and last the requester's role or authorship.
 * The two constructors choose between a plain edit and a type change, and a flag remembers the
 * choice for evaluation and cloning.
 */
#include "UpdateTextMessagePermissionWatcher.h"

#include "CreateIssuesPermissionWatcher.h"
#include "CreateMeetingsPermissionWatcher.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "PermissionsResolver.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"

UpdateTextMessagePermissionWatcher::UpdateTextMessagePermissionWatcher(
    qint64 textMessageId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
{
    updatePermission();
}

UpdateTextMessagePermissionWatcher::UpdateTextMessagePermissionWatcher(qint64 textMessageId,
    const TextMessageType &newTextMessageType, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
    , m_changesTextMessageType(true)
    , m_newTextMessageType(newTextMessageType)
{
    updatePermission();
}

PermissionWatcher *UpdateTextMessagePermissionWatcher::clone(QObject *parent) const
{
    // The flag picks the constructor. Passing the default type of a plain edit to the other one
    // would turn the clone into a request to change to Regular.
    if (m_changesTextMessageType) {
        return new UpdateTextMessagePermissionWatcher(
            m_textMessageId, m_newTextMessageType, m_requesterUserId, m_engine, parent);
    }
    return new UpdateTextMessagePermissionWatcher(m_textMessageId, m_requesterUserId, m_engine, parent);
}

Permission UpdateTextMessagePermissionWatcher::determinePermission() const
{
    const TextMessage textMessage
        = m_engine->textMessageEngine()->textMessageByTextMessageId(m_textMessageId);
    if (textMessage.isNull())
        return Permission(false, EngineErrorText::textMessageNotFoundByTextMessageId(m_textMessageId));
    const qint64 roomId = textMessage.roomId();
    const bool inDiscussion = textMessage.isDiscussionTextMessage();

    // These checks come before the role check, so administrators and moderators have to pass them
    // too.
    if (m_changesTextMessageType) {
        if (m_newTextMessageType == textMessage.textMessageType())
            return Permission(
                false, QStringLiteral("Text message is already has the same text message type"));
        if (m_newTextMessageType == TextMessageType::Issue) {
            // The local watcher has evaluated itself when its constructor returns, so its answer
            // can be read at once. Its denial is handed on with its own explanation.
            const CreateIssuesPermissionWatcher issues(roomId, m_requesterUserId, m_engine);
            if (issues.permission().isDenied())
                return issues.permission();
        }
        if (m_newTextMessageType == TextMessageType::Meeting) {
            const CreateMeetingsPermissionWatcher meetings(roomId, inDiscussion, m_requesterUserId, m_engine);
            if (meetings.permission().isDenied())
                return meetings.permission();
        }
    }

    if (isRequesterActiveAdmin() || isRoomModerator(roomId))
        return Permission(true, QString());
    // The author's right depends on whether the message belongs to a discussion, and a refusal
    // here carries no explanation.
    if (textMessage.userId() == m_requesterUserId) {
        const RoomPermissions permissions
            = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, roomId, m_engine);
        return Permission(
            permissions.canEditOrDeleteOwnTextMessages(inDiscussion) == PermissionState::Granted, QString());
    }
    return Permission(false, QStringLiteral("Requester is not the owner of this text message"));
}
