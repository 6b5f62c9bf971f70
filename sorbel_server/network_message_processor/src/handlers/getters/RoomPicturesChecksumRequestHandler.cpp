/*
 * Takes the rooms from the requester's memberships, not from the request, of which only the id is
 * used, and has the picture engine derive the checksum value from those room ids.
 */
#include "handlers/getters/RoomPicturesChecksumRequestHandler.h"

#include "Engine.h"
#include "RoomEngine.h"
#include "RoomPictureEngine.h"
#include "RoomSet.h"
#include "SorbelServer.h"
#include "room_picture/RoomPicturesChecksumResponse.h"

namespace network_message_processor_impl {

RoomPicturesChecksumRequestHandler::RoomPicturesChecksumRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *RoomPicturesChecksumRequestHandler::handle()
{
    Engine *engine = server()->engine();
    const FlatSet<qint64> roomIds = engine->roomEngine()->roomsByUserId(userId()).roomIds();
    // The engine's result goes into the response as it is; no picture is loaded here.
    return new client_server_protocol::RoomPicturesChecksumResponse(
        m_request.requestId(), engine->roomPictureEngine()->roomPictureLastModifiedByRoomIds(roomIds));
}

} // namespace network_message_processor_impl
