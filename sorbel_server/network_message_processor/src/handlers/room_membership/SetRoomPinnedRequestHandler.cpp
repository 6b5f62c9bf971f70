/*
 * Writes the pin state and the archive state of the requester's membership in a single update, and
 * answers with the shared routine's error.
 */
#include "handlers/room_membership/SetRoomPinnedRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/room_membership/MembershipChangeRoutine.h"
#include "user_to_room_relation/SetRoomPinnedResponse.h"

namespace network_message_processor_impl {

SetRoomPinnedRequestHandler::SetRoomPinnedRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetRoomPinnedRequestHandler::handle()
{
    const bool isPinned = m_request.isRoomPinned();
    const client_server_protocol::ResponseError error = MembershipChangeRoutine::changeMembership(
        server()->engine(), userId(), m_request.roomId(), [&](UserToRoomRelationProperties &properties) {
            properties.m_isPinned = isPinned;
            // Reset for pin and unpin alike: an archived room that is pinned ends as pinned only,
            // and unpinning an archived room also takes it out of the archive. Keep this in step
            // with SetRoomArchivedRequestHandler.
            properties.m_isArchived = false;
        });
    return new client_server_protocol::SetRoomPinnedResponse(m_request.requestId(), error);
}

} // namespace network_message_processor_impl
