/*
 * Sets the moderator flag of one membership through the shared routine and returns the routine's
 * result as the response's error.
 */
#include "handlers/room_membership/SetPublicRoomModeratorRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/room_membership/MembershipChangeRoutine.h"
#include "user_to_room_relation/SetPublicRoomModeratorResponse.h"

namespace network_message_processor_impl {

SetPublicRoomModeratorRequestHandler::SetPublicRoomModeratorRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetPublicRoomModeratorRequestHandler::handle()
{
    const bool isModerator = m_request.isModerator();
    // The member is the request's target user, unlike the pin, archive and mute handlers, which
    // act on the requester. The lambda touches one flag, so the member's other settings are
    // written back as they were read.
    const client_server_protocol::ResponseError error = MembershipChangeRoutine::changeMembership(
        server()->engine(), m_request.targetUserId(), m_request.roomId(),
        [&](UserToRoomRelationProperties &properties) { properties.m_isModerator = isModerator; });
    return new client_server_protocol::SetPublicRoomModeratorResponse(m_request.requestId(), error);
}

} // namespace network_message_processor_impl
