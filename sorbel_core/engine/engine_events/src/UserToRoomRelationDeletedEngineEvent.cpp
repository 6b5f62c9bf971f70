/*
 * Keeps the user and room ids of a removed membership with the set of users to notify, and prints
 * all three.
 */
#include "UserToRoomRelationDeletedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

UserToRoomRelationDeletedEngineEvent::UserToRoomRelationDeletedEngineEvent(
    qint64 userId, qint64 roomId, const FlatSet<qint64> &usersToNotify)
    : EngineEvent(EngineEventType::UserToRoomRelationDeletedEngineEvent)
    , m_userId(userId)
    , m_roomId(roomId)
    , m_usersToNotify(usersToNotify)
{ }

QString UserToRoomRelationDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    // An empty set prints as {}, and ids appear in ascending order whatever order they were given
    // in.
    builder.addInt64List(QStringLiteral("m_usersToNotify"), m_usersToNotify.values());
    return builder.toString();
}
