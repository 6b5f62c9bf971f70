/*
 * Carries a digest as raw bytes to and from an argument list, and renders it as text. The digest
 * is neither computed nor compared here; the bytes pass through unchanged in both directions.
 */
#include "room_picture/RoomPicturesChecksumResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

RoomPicturesChecksumResponse::RoomPicturesChecksumResponse()
    : Response(NetworkMessageType::RoomPicturesChecksumResponse)
{ }

RoomPicturesChecksumResponse::RoomPicturesChecksumResponse(
    qint32 requestId, const QByteArray &roomPicturesChecksum)
    : Response(NetworkMessageType::RoomPicturesChecksumResponse, requestId, ResponseError())
    , m_roomPicturesChecksum(roomPicturesChecksum)
{ }

RoomPicturesChecksumResponse RoomPicturesChecksumResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray roomPicturesChecksum = reader.readByteArray();
    // This covers reading the two elements, not the digest's length: a byte array of another size
    // than SHA-1's 20 bytes is accepted, and a receiver that relies on the length must check it.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return RoomPicturesChecksumResponse();
    }
    return RoomPicturesChecksumResponse(requestId, roomPicturesChecksum);
}

ArgList RoomPicturesChecksumResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(m_roomPicturesChecksum);
    return args;
}

QString RoomPicturesChecksumResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::RoomPicturesChecksumResponse::toString")),
        Response::toString());
    // The digest is binary, so it is printed as hex rather than as characters.
    builder.addHex(QStringLiteral("m_roomPicturesChecksum"), m_roomPicturesChecksum);
    return builder.toString();
}

} // namespace client_server_protocol
