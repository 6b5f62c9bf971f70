/*
 * Builds the event from the id of the changed room and prints it.
 */
#include "RoomUpdatedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

RoomUpdatedEngineEvent::RoomUpdatedEngineEvent(qint64 roomId)
    : EngineEvent(EngineEventType::RoomUpdatedEngineEvent)
    , m_roomId(roomId)
{ }

QString RoomUpdatedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    // Only the id is known here, so the text cannot say what changed in the room.
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    return builder.toString();
}
