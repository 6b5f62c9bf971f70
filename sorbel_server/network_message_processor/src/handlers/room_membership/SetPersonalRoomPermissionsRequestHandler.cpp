/*
 * Passes the permissions from the request to the shared membership routine and wraps the routine's
 * error, empty or not, in the response.
 */
#include "handlers/room_membership/SetPersonalRoomPermissionsRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/room_membership/MembershipChangeRoutine.h"

namespace network_message_processor_impl {

SetPersonalRoomPermissionsRequestHandler::SetPersonalRoomPermissionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetPersonalRoomPermissionsRequestHandler::handle()
{
    // Read once up front; the lambda refers to this local, which is still alive because the
    // routine calls it before returning.
    const RoomPermissions permissions = m_request.personalRoomPermissions();
    // The membership changed is that of the user named in the request, not of the requester.
    const client_server_protocol::ResponseError error
        = MembershipChangeRoutine::changeMembership(server()->engine(), m_request.userId(),
            m_request.roomId(), [&](UserToRoomRelationProperties &properties) {
                properties.m_personalRoomPermissions = permissions;
            });
    return new client_server_protocol::SetPersonalRoomPermissionsResponse(m_request.requestId(), error);
}

} // namespace network_message_processor_impl
