/*
 * Builds the event from the room id and two id sets, and prints a shortened form of them.
 */
#include "RoomDeletedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

// The two sets share a type, so attachments and users in the wrong order would compile.
RoomDeletedEngineEvent::RoomDeletedEngineEvent(
    qint64 roomId, const FlatSet<qint64> &deletedAttachmentIds, const FlatSet<qint64> &usersToNotify)
    : EngineEvent(EngineEventType::RoomDeletedEngineEvent)
    , m_roomId(roomId)
    , m_deletedAttachmentIds(deletedAttachmentIds)
    , m_usersToNotify(usersToNotify)
{ }

QString RoomDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    // Only the number of attachments is printed, while the users are listed one by one: ids 4, 5
    // and 9 appear here as "3".
    builder.add(
        QStringLiteral("m_deletedAttachmentIds.size()"), QString::number(m_deletedAttachmentIds.size()));
    builder.addInt64List(QStringLiteral("m_usersToNotify"), m_usersToNotify.values());
    return builder.toString();
}
