/*
 * Decides whether the requester may write a message of a given type into a room. Issues and
 * meetings first go through a local watcher for the right to create them, and a denial there ends
 * the check. Whatever passes, and other types directly, is then measured by the right to send
 * messages at the top level or in a discussion.
 */
#include "CreateTextMessagePermissionWatcher.h"

#include "CreateIssuesPermissionWatcher.h"
#include "CreateMeetingsPermissionWatcher.h"
#include "PermissionsResolver.h"

// Delegates, so that updatePermission() runs once, in the other constructor, after the type is
// stored.
CreateTextMessagePermissionWatcher::CreateTextMessagePermissionWatcher(
    qint64 roomId, bool inDiscussion, qint64 requesterUserId, Engine *engine, QObject *parent)
    : CreateTextMessagePermissionWatcher(
        roomId, inDiscussion, TextMessageType::Regular, requesterUserId, engine, parent)
{ }

CreateTextMessagePermissionWatcher::CreateTextMessagePermissionWatcher(qint64 roomId, bool inDiscussion,
    const TextMessageType &textMessageType, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
    , m_inDiscussion(inDiscussion)
    , m_textMessageType(textMessageType)
{
    updatePermission();
}

PermissionWatcher *CreateTextMessagePermissionWatcher::clone(QObject *parent) const
{
    return new CreateTextMessagePermissionWatcher(
        m_roomId, m_inDiscussion, m_textMessageType, m_requesterUserId, m_engine, parent);
}

Permission CreateTextMessagePermissionWatcher::determinePermission() const
{
    if (m_textMessageType == TextMessageType::Issue) {
        const CreateIssuesPermissionWatcher issues(m_roomId, m_requesterUserId, m_engine);
        // The inner denial is returned whole, so its explanation, if it has one, reaches the
        // caller.
        if (issues.permission().isDenied())
            return issues.permission();
    }
    // For a meeting in a discussion this returns "Creating meetings in discussion is forbidden"
    // before the right to send is looked at.
    if (m_textMessageType == TextMessageType::Meeting) {
        const CreateMeetingsPermissionWatcher meetings(m_roomId, m_inDiscussion, m_requesterUserId, m_engine);
        if (meetings.permission().isDenied())
            return meetings.permission();
    }
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, m_roomId, m_engine);
    return Permission(permissions.canSendTextMessages(m_inDiscussion) == PermissionState::Granted, QString());
}
