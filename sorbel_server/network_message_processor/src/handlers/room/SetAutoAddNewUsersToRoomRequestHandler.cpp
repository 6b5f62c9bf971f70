/*
 * Passes the request's value and the matching RoomProperties member to
 * RoomChangeRoutine::setRoomFlag(), and returns its error in the response; a missing room yields
 * an error, while an unchanged value counts as success.
 */
#include "handlers/room/SetAutoAddNewUsersToRoomRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/room/RoomChangeRoutine.h"

namespace network_message_processor_impl {

SetAutoAddNewUsersToRoomRequestHandler::SetAutoAddNewUsersToRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetAutoAddNewUsersToRoomRequestHandler::handle()
{
    return new client_server_protocol::SetAutoAddNewUsersToRoomResponse(m_request.requestId(),
        RoomChangeRoutine::setRoomFlag(server()->engine(), m_request.roomId(),
            &RoomProperties::m_autoAddNewUsersToThisRoom, m_request.autoAddNewUsersToRoom()));
}

} // namespace network_message_processor_impl
