/*
 * Derives the answer from the requester's two effective rights to create rooms.
 */
#include "SearchUserPermissionWatcher.h"

#include "PermissionsResolver.h"

SearchUserPermissionWatcher::SearchUserPermissionWatcher(
    qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher *SearchUserPermissionWatcher::clone(QObject *parent) const
{
    return new SearchUserPermissionWatcher(m_requesterUserId, m_engine, parent);
}

Permission SearchUserPermissionWatcher::determinePermission() const
{
    // Missing or not Active users and administrators need no test here, as the resolver already
    // returns all Denied or all Granted for them.
    const GlobalPermissions permissions
        = PermissionsResolver::effectiveGlobalPermissions(m_requesterUserId, m_engine);
    // One right is enough: private Denied and public Granted gives true.
    const bool granted = permissions.m_canCreatePrivateRoom == PermissionState::Granted
        || permissions.m_canCreatePublicRoom == PermissionState::Granted;
    return Permission(granted, QString());
}
