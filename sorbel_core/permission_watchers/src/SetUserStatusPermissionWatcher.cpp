/*
 * Decides whether one user may move another to a new status. The checks run from the requester's
 * role through the target to the transition itself, and the first that fails gives the denial and
 * its explanation. The constructor stores the arguments before it evaluates them, and clone()
 * builds an equal watcher by passing the same arguments again.
 */
#include "SetUserStatusPermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "User.h"
#include "UserEngine.h"

SetUserStatusPermissionWatcher::SetUserStatusPermissionWatcher(qint64 targetUserId,
    const QList<UserStatus> &allowedCurrentStatuses, const UserStatus &newStatus, qint64 requesterUserId,
    Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
    , m_allowedCurrentStatuses(allowedCurrentStatuses)
    , m_newStatus(newStatus)
{
    // Called here and not left to the base constructor, where a virtual call would not yet reach
    // this class's determinePermission().
    updatePermission();
}

PermissionWatcher *SetUserStatusPermissionWatcher::clone(QObject *parent) const
{
    return new SetUserStatusPermissionWatcher(
        m_targetUserId, m_allowedCurrentStatuses, m_newStatus, m_requesterUserId, m_engine, parent);
}

Permission SetUserStatusPermissionWatcher::determinePermission() const
{
    if (!isRequesterActiveAdmin())
        return Permission(false, QString());
    if (m_targetUserId == m_requesterUserId)
        return Permission(false, QStringLiteral("You can't set user status for yourself."));
    const User target = m_engine->userEngine()->userByUserId(m_targetUserId);
    if (target.isNull())
        return Permission(false, EngineErrorText::userNotFoundByUserId(m_targetUserId));
    const UserStatus current = target.status();
    if (!m_allowedCurrentStatuses.contains(current))
        return Permission(false, QStringLiteral("Wrong current UserStatus: ") + current.name());
    // Being in the allowed list is not enough: Active to Active gets past the list when it holds
    // Active, but is refused here.
    if (!current.isTransitionAllowed(m_newStatus.value())) {
        return Permission(false,
            QStringLiteral("Wrong user status transition for user ") + target.displayName()
                + QStringLiteral(": from ") + current.name() + QStringLiteral(" to ") + m_newStatus.name());
    }
    return Permission(true, QString());
}
