/*
 * Looks up the basic private-room permissions in the server property engine when handle() runs,
 * not when the handler is built, and returns them in a newly allocated response under the
 * request's id.
 */
#include "handlers/permissions/BasicPrivateRoomPermissionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "permissions/private_room/BasicPrivateRoomPermissionsResponse.h"

namespace network_message_processor_impl {

BasicPrivateRoomPermissionsRequestHandler::BasicPrivateRoomPermissionsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *BasicPrivateRoomPermissionsRequestHandler::handle()
{
    return new client_server_protocol::BasicPrivateRoomPermissionsResponse(
        m_request.requestId(), server()->engine()->serverPropertyEngine()->basicPrivateRoomPermissions());
}

} // namespace network_message_processor_impl
