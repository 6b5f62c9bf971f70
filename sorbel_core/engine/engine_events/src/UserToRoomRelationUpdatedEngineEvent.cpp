/*
 * Stores the user id and room id that together name the membership and prints both; the changed
 * settings are not carried.
 */
#include "UserToRoomRelationUpdatedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

// Both ids are qint64, so swapped arguments compile unnoticed; the user comes first.
UserToRoomRelationUpdatedEngineEvent::UserToRoomRelationUpdatedEngineEvent(qint64 userId, qint64 roomId)
    : EngineEvent(EngineEventType::UserToRoomRelationUpdatedEngineEvent)
    , m_userId(userId)
    , m_roomId(roomId)
{ }

QString UserToRoomRelationUpdatedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    return builder.toString();
}
