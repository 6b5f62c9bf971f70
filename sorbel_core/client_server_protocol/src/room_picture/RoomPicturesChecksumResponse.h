#pragma once

#include "core/Response.h"

#include <QByteArray>

namespace client_server_protocol {

// Answers a RoomPicturesChecksumRequest with the SHA-1 digest over the pictures of the
// sender's rooms (room id and last-modified time of each picture, in room-id order).
// Arguments: [Int32 request id, ByteArray digest]. The response carries no error element
// and so cannot report a failure.
class RoomPicturesChecksumResponse : public Response
{
public:
    RoomPicturesChecksumResponse();
    RoomPicturesChecksumResponse(qint32 requestId, const QByteArray &roomPicturesChecksum);
    RoomPicturesChecksumResponse(const RoomPicturesChecksumResponse &other) = default;

    static RoomPicturesChecksumResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QByteArray &roomPicturesChecksum() const { return m_roomPicturesChecksum; }

private:
    QByteArray m_roomPicturesChecksum;
};

} // namespace client_server_protocol
