/*
 * Derives the answer from a single field of the requester's effective global permissions, with no
 * lookup of any other user and no separate administrator branch.
 */
#include "CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher.h"

#include "PermissionsResolver.h"

CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher::
    CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher(
        qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher *CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher::clone(QObject *parent) const
{
    return new CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher(
        m_requesterUserId, m_engine, parent);
}

Permission CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher::determinePermission() const
{
    const GlobalPermissions permissions
        = PermissionsResolver::effectiveGlobalPermissions(m_requesterUserId, m_engine);
    // Compares with Denied, not with Granted: any state other than an outright denial lets the
    // requester see the details, so swapping the comparison would change the default.
    return Permission(
        permissions.m_canSeeOtherUsersPropertiesPersonalDetails != PermissionState::Denied, QString());
}
