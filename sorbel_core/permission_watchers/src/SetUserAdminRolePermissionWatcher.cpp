/*
 * Checks the requester first, then the target, and last whether the wanted role differs from the
 * present one. After the change has been made, the next evaluation therefore turns to a denial.
 */
#include "SetUserAdminRolePermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "User.h"
#include "UserEngine.h"

SetUserAdminRolePermissionWatcher::SetUserAdminRolePermissionWatcher(
    qint64 targetUserId, bool isAdmin, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
    , m_isAdmin(isAdmin)
{
    updatePermission();
}

PermissionWatcher *SetUserAdminRolePermissionWatcher::clone(QObject *parent) const
{
    return new SetUserAdminRolePermissionWatcher(
        m_targetUserId, m_isAdmin, m_requesterUserId, m_engine, parent);
}

Permission SetUserAdminRolePermissionWatcher::determinePermission() const
{
    if (!isRequesterActiveAdmin())
        return Permission(false, QString());
    // Because of this a permitted change leaves at least one active administrator, the requester
    // himself.
    if (m_targetUserId == m_requesterUserId)
        return Permission(false, QStringLiteral("You can't enable or disable the admin role for yourself."));
    const User target = m_engine->userEngine()->userByUserId(m_targetUserId);
    if (target.isNull())
        return Permission(false, EngineErrorText::userNotFoundByUserId(m_targetUserId));
    // With m_isAdmin true an administrator as target is denied, with false he passes on to the
    // grant.
    if (target.isAdmin() == m_isAdmin) {
        return Permission(false,
            m_isAdmin ? QStringLiteral("The user already is admin")
                      : QStringLiteral("The user already is not admin"));
    }
    return Permission(true, QString());
}
