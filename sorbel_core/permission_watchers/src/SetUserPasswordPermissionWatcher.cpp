/*
 * Grants active administrators outright and leaves others only their own password. For these a
 * forced change is considered before the effective global permissions.
 */
#include "SetUserPasswordPermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "PermissionsResolver.h"
#include "User.h"
#include "UserEngine.h"

SetUserPasswordPermissionWatcher::SetUserPasswordPermissionWatcher(
    qint64 targetUserId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
{
    updatePermission();
}

PermissionWatcher *SetUserPasswordPermissionWatcher::clone(QObject *parent) const
{
    return new SetUserPasswordPermissionWatcher(m_targetUserId, m_requesterUserId, m_engine, parent);
}

Permission SetUserPasswordPermissionWatcher::determinePermission() const
{
    // Returns before the target is looked up, so an administrator's answer does not depend on the
    // target.
    if (isRequesterActiveAdmin())
        return Permission(true, QString());
    if (m_targetUserId != m_requesterUserId)
        return Permission(false, QString());
    // From here on target and requester are the same user.
    const User target = m_engine->userEngine()->userByUserId(m_targetUserId);
    if (target.isNull())
        return Permission(false, QString());
    // A forced change must stay possible whatever the layers say.
    if (target.properties().m_isUserForcedToChangeItsPassword)
        return Permission(true, QString());
    const GlobalPermissions permissions
        = PermissionsResolver::effectiveGlobalPermissions(m_targetUserId, m_engine);
    // An effective set holds no Inherited item, so not Denied means Granted here; a user who is
    // not Active is denied.
    return Permission(permissions.m_canChangePassword != PermissionState::Denied, QString());
}
