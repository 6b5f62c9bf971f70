/*
 * Applies the requested value to the self-remove flag through RoomChangeRoutine::setRoomFlag(),
 * which reads the room, compares and writes; its result is answered as it is, with an error when
 * the room is missing.
 */
#include "handlers/room/SetCanUsersSelfRemoveFromRoomRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/room/RoomChangeRoutine.h"

namespace network_message_processor_impl {

SetCanUsersSelfRemoveFromRoomRequestHandler::SetCanUsersSelfRemoveFromRoomRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetCanUsersSelfRemoveFromRoomRequestHandler::handle()
{
    return new client_server_protocol::SetCanUsersSelfRemoveFromRoomResponse(m_request.requestId(),
        RoomChangeRoutine::setRoomFlag(server()->engine(), m_request.roomId(),
            &RoomProperties::m_canUserSelfRemoveFromThisRoom, m_request.canUsersSelfRemoveFromRoom()));
}

} // namespace network_message_processor_impl
