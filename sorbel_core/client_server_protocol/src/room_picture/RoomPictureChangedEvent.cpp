/*
 * Moves one room picture between an event object and a single-element argument list, and renders
 * it as text. The picture is nested: RoomPictureSerializer turns it into bytes, and those bytes
 * form the one list element. Decoding can thus fail at two levels, the list or the bytes, and both
 * end in a log line and a default-built event.
 */
#include "room_picture/RoomPictureChangedEvent.h"

#include "impl/RoomPictureSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::RoomPictureSerializer;

// The second base argument is true here and false in the constructor that takes a picture, so a
// failed decode stays distinct from an event with real content.
RoomPictureChangedEvent::RoomPictureChangedEvent()
    : NetworkMessage(NetworkMessageType::RoomPictureChangedEvent, true)
{ }

RoomPictureChangedEvent::RoomPictureChangedEvent(const RoomPicture &roomPicture)
    : NetworkMessage(NetworkMessageType::RoomPictureChangedEvent, false)
    , m_roomPicture(roomPicture)
{ }

RoomPictureChangedEvent RoomPictureChangedEvent::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const QByteArray roomPictureBytes = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return RoomPictureChangedEvent();
    }
    RoomPicture roomPicture;
    // The local picture is passed on only if the serializer reports success; whatever a failed
    // attempt left in it is discarded.
    if (!RoomPictureSerializer::fromByteArray(roomPictureBytes, &roomPicture)) {
        qCritical() << "Wrong args:" << args.toString();
        return RoomPictureChangedEvent();
    }
    return RoomPictureChangedEvent(roomPicture);
}

ArgList RoomPictureChangedEvent::toArgs() const
{
    ArgList args;
    args.appendByteArray(RoomPictureSerializer::toByteArray(m_roomPicture));
    return args;
}

QString RoomPictureChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::RoomPictureChangedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("m_roomPicture.toString()"), m_roomPicture.toString());
    return builder.toString();
}

} // namespace client_server_protocol
