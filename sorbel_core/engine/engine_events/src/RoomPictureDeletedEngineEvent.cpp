/*
 * Builds the event from the id of the room that lost its picture and prints that id.
 */
#include "RoomPictureDeletedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

RoomPictureDeletedEngineEvent::RoomPictureDeletedEngineEvent(qint64 roomId)
    : EngineEvent(EngineEventType::RoomPictureDeletedEngineEvent)
    , m_roomId(roomId)
{ }

QString RoomPictureDeletedEngineEvent::toString() const
{
    // The title is taken from this method's signature, which keeps it apart from the other room
    // events that print the same field.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    return builder.toString();
}
