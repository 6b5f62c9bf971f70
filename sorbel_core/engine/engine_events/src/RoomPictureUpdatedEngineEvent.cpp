/*
 * Builds the event from a room id alone; the picture itself does not travel with it.
 */
#include "RoomPictureUpdatedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

RoomPictureUpdatedEngineEvent::RoomPictureUpdatedEngineEvent(qint64 roomId)
    : EngineEvent(EngineEventType::RoomPictureUpdatedEngineEvent)
    , m_roomId(roomId)
{ }

QString RoomPictureUpdatedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    // The text shows which room is meant, but not whether its picture is new or replaced.
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    return builder.toString();
}
