/*
 * Fetches the basic public-room permissions from the server property engine at the moment handle()
 * runs and wraps them, together with the request's id, in a newly allocated response; no state is
 * changed.
 */
#include "handlers/permissions/BasicPublicRoomPermissionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "permissions/public_room/BasicPublicRoomPermissionsResponse.h"

namespace network_message_processor_impl {

BasicPublicRoomPermissionsRequestHandler::BasicPublicRoomPermissionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *BasicPublicRoomPermissionsRequestHandler::handle()
{
    return new client_server_protocol::BasicPublicRoomPermissionsResponse(
        m_request.requestId(), server()->engine()->serverPropertyEngine()->basicPublicRoomPermissions());
}

} // namespace network_message_processor_impl
