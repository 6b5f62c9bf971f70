/*
 * Moves a picture answer, made of a status, a room id and a nested picture, to and from an
 * argument list. The status travels as a small number that is mapped back through a fixed set of
 * known values, while the picture goes through its own serializer. Failed reads give a
 * default-built response, but an unknown status is tolerated and the rest of the answer is kept.
 */
#include "room_picture/RoomPictureResponse.h"

#include "impl/RoomPictureSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::RoomPictureSerializer;

// The status keeps its initial StatusNotFound and the room id its 0. A real answer can have that
// status too, so the status alone does not reveal a failed decode.
RoomPictureResponse::RoomPictureResponse()
    : Response(NetworkMessageType::RoomPictureResponse)
{ }

RoomPictureResponse::RoomPictureResponse(
    qint32 requestId, Status status, qint64 roomId, const RoomPicture &roomPicture)
    : Response(NetworkMessageType::RoomPictureResponse, requestId, ResponseError())
    , m_status(status)
    , m_roomId(roomId)
    , m_roomPicture(roomPicture)
{ }

RoomPictureResponse::Status RoomPictureResponse::castToStatus(signed char statusValue)
{
    // The switch runs on a plain number, so the compiler can't point out a missing enumerator. A
    // new Status needs a case here, or it will be read as StatusNotModified.
    switch (statusValue) {
    case static_cast<signed char>(Status::StatusNotFound):
        return Status::StatusNotFound;
    case static_cast<signed char>(Status::StatusNotModified):
        return Status::StatusNotModified;
    case static_cast<signed char>(Status::CreatedOrUpdated):
        return Status::CreatedOrUpdated;
    }
    qCritical() << "Unexpected statusValue:" << int(statusValue);
    return Status::StatusNotModified;
}

QString RoomPictureResponse::displayName(Status status)
{
    // Without a default label, compilers that check enum switches can warn when a new Status has
    // no name here.
    switch (status) {
    case Status::StatusNotFound:
        return QStringLiteral("StatusNotFound");
    case Status::StatusNotModified:
        return QStringLiteral("StatusNotModified");
    case Status::CreatedOrUpdated:
        return QStringLiteral("CreatedOrUpdated");
    }
    // A scoped enum does not convert to an integer by itself, hence the explicit casts.
    qCritical() << "Unexpected status:" << int(status);
    return QString::number(int(status));
}

RoomPictureResponse RoomPictureResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint8 statusValue = reader.readInt8();
    const qint64 roomId = reader.readInt64();
    const QByteArray roomPictureBytes = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return RoomPictureResponse();
    }
    RoomPicture roomPicture;
    // This runs whatever the status is, so the picture bytes must decode even in an answer that
    // brings no picture.
    if (!RoomPictureSerializer::fromByteArray(roomPictureBytes, &roomPicture)) {
        qCritical() << "Wrong args:" << args.toString();
        return RoomPictureResponse();
    }
    // The status is looked at only once the picture has been read.
    return RoomPictureResponse(requestId, castToStatus(statusValue), roomId, roomPicture);
}

ArgList RoomPictureResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The enum's underlying type is qint8, so the number is unchanged: CreatedOrUpdated goes out
    // as 2. A received 7 was mapped to StatusNotModified, so encoding that response again writes
    // 1.
    args.appendInt8(static_cast<qint8>(m_status));
    args.appendInt64(m_roomId);
    args.appendByteArray(RoomPictureSerializer::toByteArray(m_roomPicture));
    return args;
}

QString RoomPictureResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::RoomPictureResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_status"), displayName(m_status));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_roomPicture.toString()"), m_roomPicture.toString());
    return builder.toString();
}

} // namespace client_server_protocol
