/*
 * Grants renewal by two routes, tried in order: the administrator's, which ignores whose token it
 * is, and the user's own, which depends on his global permissions.
 */
#include "CanRenewWebApiAccessTokenPermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "PermissionsResolver.h"
#include "User.h"
#include "UserEngine.h"

CanRenewWebApiAccessTokenPermissionWatcher::CanRenewWebApiAccessTokenPermissionWatcher(
    qint64 targetUserId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
{
    updatePermission();
}

PermissionWatcher *CanRenewWebApiAccessTokenPermissionWatcher::clone(QObject *parent) const
{
    return new CanRenewWebApiAccessTokenPermissionWatcher(
        m_targetUserId, m_requesterUserId, m_engine, parent);
}

Permission CanRenewWebApiAccessTokenPermissionWatcher::determinePermission() const
{
    // Comes first so that an administrator renewing his own token isn't held to the global
    // permission below.
    if (isRequesterActiveAdmin())
        return Permission(true, QString());
    if (m_targetUserId == m_requesterUserId) {
        const GlobalPermissions permissions
            = PermissionsResolver::effectiveGlobalPermissions(m_requesterUserId, m_engine);
        // Only Granted allows it; any other state is a denial without a text.
        return Permission(permissions.m_canRenewWebApiAccessToken == PermissionState::Granted, QString());
    }
    // Someone else's token, asked for by a requester who is not an active administrator.
    return Permission(false, QString());
}
