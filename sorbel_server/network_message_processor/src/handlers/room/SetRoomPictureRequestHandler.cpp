/*
 * Checks that the room exists, then sends the picture request down one of two paths in the room
 * picture engine, removal or storing, and answers success after either.
 */
#include "handlers/room/SetRoomPictureRequestHandler.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "RoomEngine.h"
#include "RoomPictureEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

SetRoomPictureRequestHandler::SetRoomPictureRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetRoomPictureRequestHandler::handle()
{
    using client_server_protocol::ResponseError;
    Engine *engine = server()->engine();
    const qint64 roomId = m_request.roomId();
    // The check comes before both paths, so neither a removal nor a new picture reaches the
    // picture engine for an unknown room.
    if (engine->roomEngine()->roomByRoomId(roomId).isNull()) {
        return new client_server_protocol::SetRoomPictureResponse(
            m_request.requestId(), ResponseError(EngineErrorText::roomNotFoundByRoomId(roomId)));
    }
    // Empty data means removal, and the picture properties in the request are then ignored.
    if (m_request.roomPictureData().isEmpty()) {
        engine->roomPictureEngine()->deleteRoomPictureByRoomId(roomId);
    } else {
        engine->roomPictureEngine()->createOrUpdateRoomPicture(
            roomId, m_request.roomPictureData(), m_request.roomPictureProperties());
    }
    return new client_server_protocol::SetRoomPictureResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
