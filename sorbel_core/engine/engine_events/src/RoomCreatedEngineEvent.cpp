/*
 * Builds the event from a room id and prints that id.
 */
#include "RoomCreatedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

RoomCreatedEngineEvent::RoomCreatedEngineEvent(qint64 roomId)
    : EngineEvent(EngineEventType::RoomCreatedEngineEvent)
    , m_roomId(roomId)
{ }

QString RoomCreatedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    // The builder is given text, so the id is converted to decimal first: room 42 is added as
    // "42".
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    return builder.toString();
}
