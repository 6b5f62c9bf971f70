/*
 * Turns the base class's test for an active administrator into a permission that depends on the
 * requester alone, evaluated on construction; a denial has a text that can be shown.
 */
#include "AdminActionPermissionWatcher.h"

AdminActionPermissionWatcher::AdminActionPermissionWatcher(
    qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher *AdminActionPermissionWatcher::clone(QObject *parent) const
{
    return new AdminActionPermissionWatcher(m_requesterUserId, m_engine, parent);
}

Permission AdminActionPermissionWatcher::determinePermission() const
{
    if (isRequesterActiveAdmin())
        return Permission(true, QString());
    return Permission(false, QStringLiteral("Admin rights required"));
}
