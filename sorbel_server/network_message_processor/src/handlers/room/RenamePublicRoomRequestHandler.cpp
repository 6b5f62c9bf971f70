/*
 * Hands RoomChangeRoutine a change that sets the new name, and wraps the error it returns, empty
 * on success, in the response.
 */
#include "handlers/room/RenamePublicRoomRequestHandler.h"

#include "Room.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/room/RoomChangeRoutine.h"

namespace network_message_processor_impl {

RenamePublicRoomRequestHandler::RenamePublicRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *RenamePublicRoomRequestHandler::handle()
{
    const QString roomName = m_request.roomName();
    const client_server_protocol::ResponseError error
        = RoomChangeRoutine::rewriteRoom(server()->engine(), m_request.roomId(), [&roomName](Room &room) {
              room.setRoomName(roomName);
              // Changed is reported without comparing names, so even the same name is written
              // again with a new modification time.
              return RoomChangeRoutine::Outcome::Changed;
          });
    return new client_server_protocol::RenamePublicRoomResponse(m_request.requestId(), error);
}

} // namespace network_message_processor_impl
