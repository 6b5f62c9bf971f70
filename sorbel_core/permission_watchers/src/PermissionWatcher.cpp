/*
 * Keeps one permission answer up to date for a requester. Engine events make updatePermission()
 * call the subclass's determinePermission(), and changed() is emitted when the result differs from
 * the stored one. The subclasses share the helpers for the administrator and moderator checks.
 */
#include "PermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

#include <QDebug>

// Starts as a denial without explanation. A subclass must call updatePermission() in its own
// constructor, because a virtual call made here would not reach its determinePermission().
PermissionWatcher::PermissionWatcher(qint64 requesterUserId, Engine *engine, QObject *parent)
    : QObject(parent)
    , m_requesterUserId(requesterUserId)
    , m_engine(engine)
    , m_permission(false, QString())
{
    connect(m_engine, &Engine::engineEvent, this, &PermissionWatcher::onEngineEvent);
}

PermissionWatcher::~PermissionWatcher() = default;

Permission PermissionWatcher::determinePermission() const
{
    qCritical().noquote() << "Implement me in subclass";
    return Permission(false, QString());
}

void PermissionWatcher::onEngineEvent(const EngineEvent &event)
{
    // The kind of event is not examined, so the check runs on each one and should stay cheap.
    Q_UNUSED(event);
    updatePermission();
}

void PermissionWatcher::updatePermission()
{
    const Permission permission = determinePermission();
    // The comparison includes the explanation, so a denial whose reason changes is announced too.
    if (permission == m_permission)
        return;
    // Stored before the signal, so that slots find the new answer.
    m_permission = permission;
    emit changed();
}

bool PermissionWatcher::isRequesterActiveAdmin() const
{
    return isActiveAdmin(m_engine->userEngine()->userByUserId(m_requesterUserId));
}

bool PermissionWatcher::isActiveAdmin(const User &user)
{
    return !user.isNull() && user.isAdmin() && user.status() == UserStatus::Active;
}

bool PermissionWatcher::isRoomModerator(qint64 roomId) const
{
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
            m_requesterUserId, roomId);
    // A requester outside the room is logged and counts as no moderator.
    if (relation.isNull()) {
        qCritical().noquote() << EngineErrorText::userToRoomRelationNotFound(m_requesterUserId, roomId);
        return false;
    }
    return relation.properties().m_isModerator;
}
