/*
 * Writes the private-room permissions from the request to the server property engine and then
 * acknowledges, so the response is built only after the engine call has returned.
 */
#include "handlers/permissions/SetBasicPrivateRoomPermissionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

SetBasicPrivateRoomPermissionsRequestHandler::SetBasicPrivateRoomPermissionsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetBasicPrivateRoomPermissionsRequestHandler::handle()
{
    // Stored item by item as received; the engine announces only a real change.
    server()->engine()->serverPropertyEngine()->setBasicPrivateRoomPermissions(
        m_request.basicPrivateRoomPermissions());
    // The error is default-constructed and does not depend on what the engine did.
    return new client_server_protocol::SetBasicPrivateRoomPermissionsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
