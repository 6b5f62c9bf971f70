#pragma once

#include "RoomPicture.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a RoomPictureRequest: no picture, the sender's copy is current, or the picture.
// Arguments: [Int32 request id, Int8 status, Int64 room id, ByteArray picture (the form of
// RoomPictureSerializer; empty for the null picture)]. The response carries no error
// element and so cannot report a failure; a status number it does not know reads as
// StatusNotModified.
class RoomPictureResponse : public Response
{
public:
    enum class Status : qint8 {
        // The room has no picture; the picture is null.
        StatusNotFound = 0,
        // The sender's copy has the stored picture's last-modified time; the picture is null.
        StatusNotModified = 1,
        // The sender's copy is missing or outdated; the picture is the room's.
        CreatedOrUpdated = 2,
    };

    RoomPictureResponse();
    RoomPictureResponse(qint32 requestId, Status status, qint64 roomId, const RoomPicture &roomPicture);
    RoomPictureResponse(const RoomPictureResponse &other) = default;

    // 0, 1 and 2 give their status; any other number is logged and gives StatusNotModified.
    static Status castToStatus(signed char statusValue);
    // The status's name; a value outside the enumeration is logged and named by its number.
    static QString displayName(Status status);

    static RoomPictureResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    Status status() const { return m_status; }
    qint64 roomId() const { return m_roomId; }
    const RoomPicture &roomPicture() const { return m_roomPicture; }

private:
    Status m_status = Status::StatusNotFound;
    qint64 m_roomId = 0;
    RoomPicture m_roomPicture;
};

} // namespace client_server_protocol
