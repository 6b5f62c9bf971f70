/*
 * Combines the answers of two other watchers with the room's membership data. The inner watchers
 * are locals that evaluate while being constructed, so their answers can be read at once, and they
 * are gone when the evaluation returns. The checks go from the right to act, over the user's
 * membership and the moderator count, to the extra condition for leaving oneself.
 */
#include "RemoveUserFromPublicRoomPermissionWatcher.h"

#include "CanUserSelfRemoveFromRoomPermissionWatcher.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "ModeratePublicRoomPermissionWatcher.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

RemoveUserFromPublicRoomPermissionWatcher::RemoveUserFromPublicRoomPermissionWatcher(
    qint64 userId, qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_userId(userId)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *RemoveUserFromPublicRoomPermissionWatcher::clone(QObject *parent) const
{
    return new RemoveUserFromPublicRoomPermissionWatcher(
        m_userId, m_roomId, m_requesterUserId, m_engine, parent);
}

Permission RemoveUserFromPublicRoomPermissionWatcher::determinePermission() const
{
    const bool removesHimself = m_userId == m_requesterUserId;
    const ModeratePublicRoomPermissionWatcher moderate(m_roomId, m_requesterUserId, m_engine);
    // Somebody leaving by himself passes without the right to moderate; his own condition is
    // tested further down.
    if (moderate.permission().isDenied() && !removesHimself)
        return Permission(false, QString());
    UserToRoomRelationEngine *relations = m_engine->userToRoomRelationEngine();
    const UserToRoomRelation relation = relations->userToRoomRelationByUserIdAndRoomId(m_userId, m_roomId);
    if (relation.isNull())
        return Permission(false, EngineErrorText::userToRoomRelationNotFound(m_userId, m_roomId));
    // Holds for whoever asks: with one moderator the size 1 is below 2 and he stays, with two
    // either may go. Ordinary members skip the count.
    if (relation.properties().m_isModerator && relations->moderatorUserIdsByRoomId(m_roomId).size() < 2)
        return Permission(false, QStringLiteral("Removing last Moderator from Public Room is forbidden"));
    if (removesHimself) {
        const CanUserSelfRemoveFromRoomPermissionWatcher selfRemove(m_roomId, m_requesterUserId, m_engine);
        if (selfRemove.permission().isDenied())
            return Permission(false, QString());
    }
    return Permission(true, QString());
}
