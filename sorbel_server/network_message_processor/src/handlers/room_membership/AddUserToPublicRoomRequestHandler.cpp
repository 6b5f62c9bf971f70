/*
 * Turns the request into a default membership and hands it to the relation engine.
 */
#include "handlers/room_membership/AddUserToPublicRoomRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "core/ResponseError.h"
#include "user_to_room_relation/AddUserToPublicRoomResponse.h"

namespace network_message_processor_impl {

AddUserToPublicRoomRequestHandler::AddUserToPublicRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AddUserToPublicRoomRequestHandler::handle()
{
    // The new member is the user named in the request, who need not be the requester, that is, the
    // handler's own userId().
    server()->engine()->userToRoomRelationEngine()->createUserToRoomRelation(
        UserToRoomRelation(m_request.userId(), m_request.roomId(), UserToRoomRelationProperties()));
    return new client_server_protocol::AddUserToPublicRoomResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
