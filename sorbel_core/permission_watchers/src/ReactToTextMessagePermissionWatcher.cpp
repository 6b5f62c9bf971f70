/*
 * Decides about a reaction from the room and the thread that the message belongs to. The message
 * is looked up first because the room id comes from it, then the membership, and last the
 * effective room permissions. The lookups run afresh at construction and on each engine event, so
 * a message that disappears turns the answer into a denial.
 */
#include "ReactToTextMessagePermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "PermissionsResolver.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

ReactToTextMessagePermissionWatcher::ReactToTextMessagePermissionWatcher(
    qint64 textMessageId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
{
    updatePermission();
}

PermissionWatcher *ReactToTextMessagePermissionWatcher::clone(QObject *parent) const
{
    return new ReactToTextMessagePermissionWatcher(m_textMessageId, m_requesterUserId, m_engine, parent);
}

Permission ReactToTextMessagePermissionWatcher::determinePermission() const
{
    const TextMessage textMessage
        = m_engine->textMessageEngine()->textMessageByTextMessageId(m_textMessageId);
    if (textMessage.isNull())
        return Permission(false, EngineErrorText::textMessageNotFoundByTextMessageId(m_textMessageId));
    const qint64 roomId = textMessage.roomId();
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
            m_requesterUserId, roomId);
    // The resolver would deny a non-member as well; testing here gives the denial its explanation.
    if (relation.isNull())
        return Permission(false, EngineErrorText::userToRoomRelationNotFound(m_requesterUserId, roomId));
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, roomId, m_engine);
    // Refers into the local permissions, which outlives its use. A Denied item gives a denial
    // without an explanation.
    const PermissionState &item = textMessage.isDiscussionTextMessage()
        ? permissions.m_canReactToTextMessagesWithEmojiInDiscussion
        : permissions.m_canReactToTextMessagesWithEmojiInMainThread;
    return Permission(item == PermissionState::Granted, QString());
}
