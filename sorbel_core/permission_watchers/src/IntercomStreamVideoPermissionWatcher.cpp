/*
 * Answers whether the requester may stream video into a room's intercom from a single field of the
 * effective room permissions, apart from the rights to listen, talk or watch.
 */
#include "IntercomStreamVideoPermissionWatcher.h"

#include "PermissionsResolver.h"

IntercomStreamVideoPermissionWatcher::IntercomStreamVideoPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *IntercomStreamVideoPermissionWatcher::clone(QObject *parent) const
{
    return new IntercomStreamVideoPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission IntercomStreamVideoPermissionWatcher::determinePermission() const
{
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, m_roomId, m_engine);
    // A state other than Granted denies, with an empty explanation.
    return Permission(permissions.m_canIntercomStreamVideo == PermissionState::Granted, QString());
}
