/*
 * Updates two flags of the requester's own membership in one pass through the shared routine,
 * whose error goes into the response.
 */
#include "handlers/room_membership/SetRoomArchivedRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/room_membership/MembershipChangeRoutine.h"
#include "user_to_room_relation/SetRoomArchivedResponse.h"

namespace network_message_processor_impl {

SetRoomArchivedRequestHandler::SetRoomArchivedRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetRoomArchivedRequestHandler::handle()
{
    const bool isArchived = m_request.isRoomArchived();
    const client_server_protocol::ResponseError error = MembershipChangeRoutine::changeMembership(
        server()->engine(), userId(), m_request.roomId(), [&](UserToRoomRelationProperties &properties) {
            properties.m_isArchived = isArchived;
            // Cleared whatever the request says: a pinned room that is archived ends as archived
            // only, and an unarchive request leaves both flags false. SetRoomPinnedRequestHandler
            // mirrors this, so neither handler stores both flags as true.
            properties.m_isPinned = false;
        });
    return new client_server_protocol::SetRoomArchivedResponse(m_request.requestId(), error);
}

} // namespace network_message_processor_impl
