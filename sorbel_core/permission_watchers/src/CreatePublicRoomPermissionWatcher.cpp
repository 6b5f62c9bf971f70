/*
 * Answers whether the requester may create a public room from the global permissions alone, so no
 * room id is stored and clone() passes on just the requester and the engine.
 */
#include "CreatePublicRoomPermissionWatcher.h"

#include "PermissionsResolver.h"

CreatePublicRoomPermissionWatcher::CreatePublicRoomPermissionWatcher(
    qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher *CreatePublicRoomPermissionWatcher::clone(QObject *parent) const
{
    return new CreatePublicRoomPermissionWatcher(m_requesterUserId, m_engine, parent);
}

Permission CreatePublicRoomPermissionWatcher::determinePermission() const
{
    const GlobalPermissions permissions
        = PermissionsResolver::effectiveGlobalPermissions(m_requesterUserId, m_engine);
    // Only the state Granted allows it.
    return Permission(permissions.m_canCreatePublicRoom == PermissionState::Granted, QString());
}
