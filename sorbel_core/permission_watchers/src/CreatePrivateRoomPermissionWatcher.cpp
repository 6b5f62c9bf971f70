/*
 * Decides whether the requester may open a private room with a peer, in three steps: the peer must
 * be someone else, the global right must not be denied, and the two may not have a private room
 * yet.
 */
#include "CreatePrivateRoomPermissionWatcher.h"

#include "Engine.h"
#include "PermissionsResolver.h"
#include "Room.h"
#include "RoomEngine.h"

CreatePrivateRoomPermissionWatcher::CreatePrivateRoomPermissionWatcher(
    qint64 peerUserId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_peerUserId(peerUserId)
{
    updatePermission();
}

PermissionWatcher *CreatePrivateRoomPermissionWatcher::clone(QObject *parent) const
{
    return new CreatePrivateRoomPermissionWatcher(m_peerUserId, m_requesterUserId, m_engine, parent);
}

Permission CreatePrivateRoomPermissionWatcher::determinePermission() const
{
    if (m_peerUserId == m_requesterUserId)
        return Permission(false, QStringLiteral("Private chat with yourself"));
    const GlobalPermissions permissions
        = PermissionsResolver::effectiveGlobalPermissions(m_requesterUserId, m_engine);
    if (permissions.m_canCreatePrivateRoom == PermissionState::Denied)
        return Permission(false, QString());
    // Comes after the right, which still applies, and before the room search, since -1 names no
    // user to search for.
    if (m_peerUserId == -1)
        return Permission(true, QString());
    const Room existing = m_engine->roomEngine()->findPrivateRoomByUserIds(m_requesterUserId, m_peerUserId);
    // A room that already exists denies, without explanation.
    return Permission(existing.isNull(), QString());
}
