/*
 * Selects the self-add flag by member pointer and leaves reading, comparing and writing to
 * RoomChangeRoutine::setRoomFlag(), whose error becomes the answer; it is empty also when the flag
 * already had the value.
 */
#include "handlers/room/SetCanUsersSelfAddToRoomRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/room/RoomChangeRoutine.h"

namespace network_message_processor_impl {

SetCanUsersSelfAddToRoomRequestHandler::SetCanUsersSelfAddToRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetCanUsersSelfAddToRoomRequestHandler::handle()
{
    return new client_server_protocol::SetCanUsersSelfAddToRoomResponse(m_request.requestId(),
        RoomChangeRoutine::setRoomFlag(server()->engine(), m_request.roomId(),
            &RoomProperties::m_canUserSelfAddToThisRoom, m_request.canUsersSelfAddToRoom()));
}

} // namespace network_message_processor_impl
