/*
 * Writes the requested mute state into the requester's membership by way of the shared routine and
 * answers with the error that routine returns.
 */
#include "handlers/room_membership/SetRoomNotificationsMutedRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/room_membership/MembershipChangeRoutine.h"
#include "user_to_room_relation/SetRoomNotificationsMutedResponse.h"

namespace network_message_processor_impl {

SetRoomNotificationsMutedRequestHandler::SetRoomNotificationsMutedRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetRoomNotificationsMutedRequestHandler::handle()
{
    const bool isMuted = m_request.isRoomNotificationsMuted();
    // The user id comes from the handler itself, not from the request, so this request can only
    // mute a room for the requester. Without a membership in the room the lambda never runs.
    const client_server_protocol::ResponseError error
        = MembershipChangeRoutine::changeMembership(server()->engine(), userId(), m_request.roomId(),
            [&](UserToRoomRelationProperties &properties) { properties.m_isNotificationsMuted = isMuted; });
    return new client_server_protocol::SetRoomNotificationsMutedResponse(m_request.requestId(), error);
}

} // namespace network_message_processor_impl
