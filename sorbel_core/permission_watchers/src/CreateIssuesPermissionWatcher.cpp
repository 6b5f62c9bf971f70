/*
 * Answers whether the requester may create issues in a room by reading one field of the effective
 * room permissions; CreateTextMessagePermissionWatcher asks it before allowing a message of type
 * Issue.
 */
#include "CreateIssuesPermissionWatcher.h"

#include "PermissionsResolver.h"

CreateIssuesPermissionWatcher::CreateIssuesPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *CreateIssuesPermissionWatcher::clone(QObject *parent) const
{
    return new CreateIssuesPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission CreateIssuesPermissionWatcher::determinePermission() const
{
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, m_roomId, m_engine);
    // Any state other than Granted counts as a denial.
    return Permission(permissions.m_canCreateIssues == PermissionState::Granted, QString());
}
