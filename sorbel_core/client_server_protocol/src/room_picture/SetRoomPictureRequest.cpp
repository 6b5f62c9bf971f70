/*
 * Carries a new picture for a room, as image bytes plus a properties object, to and from an
 * argument list, and renders it as text. The image bytes travel as they are, while the properties
 * are nested as a byte array in their own format. The decoder's reads follow the encoder's order
 * of appends, which has to stay the same on both sides.
 */
#include "room_picture/SetRoomPictureRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetRoomPictureRequest::SetRoomPictureRequest()
    : Request(NetworkMessageType::SetRoomPictureRequest)
{ }

SetRoomPictureRequest::SetRoomPictureRequest(qint32 requestId, qint64 roomId,
    const QByteArray &roomPictureData, const RoomPictureProperties &roomPictureProperties)
    : Request(NetworkMessageType::SetRoomPictureRequest, requestId)
    , m_roomId(roomId)
    , m_roomPictureData(roomPictureData)
    , m_roomPictureProperties(roomPictureProperties)
{ }

SetRoomPictureRequest SetRoomPictureRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomId = reader.readInt64();
    // Two byte arrays follow each other, so exchanging these reads would raise no error here and
    // would hand the image bytes to the properties decoder.
    const QByteArray roomPictureData = reader.readByteArray();
    const QByteArray roomPicturePropertiesBytes = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetRoomPictureRequest();
    }
    // The error test above covers the four list elements. The inside of the properties bytes is
    // left to RoomPictureProperties, and what it returns goes into the request as it is.
    return SetRoomPictureRequest(
        requestId, roomId, roomPictureData, RoomPictureProperties::fromByteArray(roomPicturePropertiesBytes));
}

ArgList SetRoomPictureRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendByteArray(m_roomPictureData);
    args.appendByteArray(m_roomPictureProperties.toByteArray());
    return args;
}

QString SetRoomPictureRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetRoomPictureRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("roomId()"), QString::number(m_roomId));
    // The image is shown by its size alone, which keeps the text short however large the picture
    // is.
    builder.add(QStringLiteral("roomPictureData().size()"), QString::number(m_roomPictureData.size()));
    builder.add(QStringLiteral("roomPictureProperties().toString()"), m_roomPictureProperties.toString());
    return builder.toString();
}

} // namespace client_server_protocol
