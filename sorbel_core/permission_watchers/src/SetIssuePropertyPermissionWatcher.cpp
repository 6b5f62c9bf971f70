/*
 * Tries several grounds for changing an issue's properties, from the broadest to the narrowest.
 * The message, the requester and his membership must exist before any ground counts. After that
 * the right to edit the message is asked of another watcher, then the requester's relation to the
 * issue, and last the room's permission for unrelated issues.
 */
#include "SetIssuePropertyPermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "PermissionsResolver.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "UpdateTextMessagePermissionWatcher.h"
#include "UserEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

SetIssuePropertyPermissionWatcher::SetIssuePropertyPermissionWatcher(
    qint64 textMessageId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
{
    updatePermission();
}

PermissionWatcher *SetIssuePropertyPermissionWatcher::clone(QObject *parent) const
{
    return new SetIssuePropertyPermissionWatcher(m_textMessageId, m_requesterUserId, m_engine, parent);
}

Permission SetIssuePropertyPermissionWatcher::determinePermission() const
{
    const TextMessage textMessage
        = m_engine->textMessageEngine()->textMessageByTextMessageId(m_textMessageId);
    if (textMessage.isNull())
        return Permission(false, EngineErrorText::textMessageNotFoundByTextMessageId(m_textMessageId));
    // Tested before the membership, so that an unknown user is reported as such and not as a
    // missing member.
    if (m_engine->userEngine()->userByUserId(m_requesterUserId).isNull())
        return Permission(false, EngineErrorText::userNotFoundByUserId(m_requesterUserId));
    const qint64 roomId = textMessage.roomId();
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
            m_requesterUserId, roomId);
    if (relation.isNull())
        return Permission(false, EngineErrorText::userToRoomRelationNotFound(m_requesterUserId, roomId));

    // Asked before the message type is checked, so whoever may edit the message is granted even
    // when it is not an issue.
    const UpdateTextMessagePermissionWatcher update(m_textMessageId, m_requesterUserId, m_engine);
    if (update.permission().isGranted())
        return Permission(true, QString());
    if (textMessage.textMessageType() != TextMessageType::Issue)
        return Permission(false, QStringLiteral("Issue expected"));
    // The stored assignees need not be in any order.
    if (textMessage.userId() == m_requesterUserId
        || textMessage.properties().m_issueAssignees.contains(m_requesterUserId)) {
        // An author or assignee is granted without the room's permissions being asked; his
        // membership was required above.
        return Permission(true, QString());
    }
    // Reached only by members who are neither author nor assignee.
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, roomId, m_engine);
    return Permission(
        permissions.m_canChangePropertiesOfUnrelatedIssues == PermissionState::Granted, QString());
}
