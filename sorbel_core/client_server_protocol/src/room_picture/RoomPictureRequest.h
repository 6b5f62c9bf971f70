#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for a room's picture unless the sender's copy is current. Arguments: [Int32 request
// id, Int64 room id, Int64 last-modified time of the sender's copy]. Its print form uses
// accessor names. Answered by RoomPictureResponse.
class RoomPictureRequest : public Request
{
public:
    RoomPictureRequest();
    RoomPictureRequest(qint32 requestId, qint64 roomId, qint64 roomPictureLastModifiedUtcMillis);
    RoomPictureRequest(const RoomPictureRequest &other) = default;

    static RoomPictureRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 roomPictureLastModifiedUtcMillis() const { return m_roomPictureLastModifiedUtcMillis; }

private:
    qint64 m_roomId = 0;
    qint64 m_roomPictureLastModifiedUtcMillis = 0;
};

} // namespace client_server_protocol
