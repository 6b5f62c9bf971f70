/*
 * Replaces one field of the room's properties through RoomChangeRoutine::rewriteRoom() and answers
 * with the error that returns.
 */
#include "handlers/room/SetSpecificRoomPermissionsRequestHandler.h"

#include "Room.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/room/RoomChangeRoutine.h"

namespace network_message_processor_impl {

SetSpecificRoomPermissionsRequestHandler::SetSpecificRoomPermissionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetSpecificRoomPermissionsRequestHandler::handle()
{
    const RoomPermissions permissions = m_request.specificRoomPermissions();
    const client_server_protocol::ResponseError error
        = RoomChangeRoutine::rewriteRoom(server()->engine(), m_request.roomId(), [&permissions](Room &room) {
              // The stored properties are the starting point, so the room's flags survive; the
              // permissions are assigned, not merged, so items missing from the request are gone
              // afterwards.
              RoomProperties properties = room.properties();
              properties.m_specificRoomPermissions = permissions;
              room.setProperties(properties);
              return RoomChangeRoutine::Outcome::Changed;
          });
    return new client_server_protocol::SetSpecificRoomPermissionsResponse(m_request.requestId(), error);
}

} // namespace network_message_processor_impl
