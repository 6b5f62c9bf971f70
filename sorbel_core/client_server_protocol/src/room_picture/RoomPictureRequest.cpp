/*
 * Carries a room id and the last-modified time of the sender's picture to and from an argument
 * list, and renders them as text. Elements have no names in the list, so their meaning rests on
 * the decoder and the encoder using the same order. The time is passed along as given; no
 * comparison with a stored picture happens here.
 */
#include "room_picture/RoomPictureRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

RoomPictureRequest::RoomPictureRequest()
    : Request(NetworkMessageType::RoomPictureRequest)
{ }

RoomPictureRequest::RoomPictureRequest(
    qint32 requestId, qint64 roomId, qint64 roomPictureLastModifiedUtcMillis)
    : Request(NetworkMessageType::RoomPictureRequest, requestId)
    , m_roomId(roomId)
    , m_roomPictureLastModifiedUtcMillis(roomPictureLastModifiedUtcMillis)
{ }

RoomPictureRequest RoomPictureRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // This read and the next have the same type. If they were swapped, decoding would still
    // succeed, with the room id and the time exchanged, so keep them in step with toArgs and the
    // constructor.
    const qint64 roomId = reader.readInt64();
    const qint64 roomPictureLastModifiedUtcMillis = reader.readInt64();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return RoomPictureRequest();
    }
    return RoomPictureRequest(requestId, roomId, roomPictureLastModifiedUtcMillis);
}

ArgList RoomPictureRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendInt64(m_roomPictureLastModifiedUtcMillis);
    return args;
}

QString RoomPictureRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::RoomPictureRequest::toString")),
        QString());
    // The labels are plain literals, so renaming an accessor does not change them.
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("roomId()"), QString::number(m_roomId));
    builder.add(QStringLiteral("roomPictureLastModifiedUtcMillis()"),
        QString::number(m_roomPictureLastModifiedUtcMillis));
    return builder.toString();
}

} // namespace client_server_protocol
