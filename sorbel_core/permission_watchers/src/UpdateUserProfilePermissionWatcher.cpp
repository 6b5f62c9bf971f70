/*
 * Decides whether a user may change a profile. The target's existence and status are checked
 * before the requester, so those refusals hold for everyone, administrators included.
 */
#include "UpdateUserProfilePermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "PermissionsResolver.h"
#include "User.h"
#include "UserEngine.h"

UpdateUserProfilePermissionWatcher::UpdateUserProfilePermissionWatcher(
    qint64 targetUserId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
{
    updatePermission();
}

PermissionWatcher *UpdateUserProfilePermissionWatcher::clone(QObject *parent) const
{
    return new UpdateUserProfilePermissionWatcher(m_targetUserId, m_requesterUserId, m_engine, parent);
}

Permission UpdateUserProfilePermissionWatcher::determinePermission() const
{
    const User target = m_engine->userEngine()->userByUserId(m_targetUserId);
    if (target.isNull())
        return Permission(false, EngineErrorText::userNotFoundByUserId(m_targetUserId));
    if (target.status() == UserStatus::DeletionInProgress)
        return Permission(false, QStringLiteral("User deletion is in progress."));
    // The user himself needs no active account here: a suspended user may still change his own
    // profile, while an administrator has to be active to change another's.
    if (m_targetUserId == m_requesterUserId || isRequesterActiveAdmin())
        return Permission(true, QString());
    return Permission(false, QString());
}
