/*
 * Answers from the modification time first and reads the picture itself only when the client's
 * time differs from the stored one. The other two outcomes carry an empty picture, and the status
 * tells them apart.
 */
#include "handlers/getters/RoomPictureRequestHandler.h"

#include "Engine.h"
#include "RoomPicture.h"
#include "RoomPictureEngine.h"
#include "SorbelServer.h"
#include "room_picture/RoomPictureResponse.h"

namespace network_message_processor_impl {

RoomPictureRequestHandler::RoomPictureRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *RoomPictureRequestHandler::handle()
{
    using Status = client_server_protocol::RoomPictureResponse::Status;
    RoomPictureEngine *pictures = server()->engine()->roomPictureEngine();
    const qint64 roomId = m_request.roomId();
    const qint64 lastModified = pictures->roomPictureLastModifiedByRoomId(roomId);
    // Tested before the comparison below: a client sending -1 for a room without a picture would
    // otherwise be answered "not modified".
    if (lastModified == -1) {
        return new client_server_protocol::RoomPictureResponse(
            m_request.requestId(), Status::StatusNotFound, roomId, RoomPicture());
    }
    // Any other time than the stored one, a later one too, gets the stored picture.
    if (lastModified != m_request.roomPictureLastModifiedUtcMillis()) {
        return new client_server_protocol::RoomPictureResponse(
            m_request.requestId(), Status::CreatedOrUpdated, roomId, pictures->roomPictureByRoomId(roomId));
    }
    // The times are equal here, so the picture need not be sent again.
    return new client_server_protocol::RoomPictureResponse(
        m_request.requestId(), Status::StatusNotModified, roomId, RoomPicture());
}

} // namespace network_message_processor_impl
