#include "handlers/permissions/SetBasicGlobalPermissionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

SetBasicGlobalPermissionsRequestHandler::SetBasicGlobalPermissionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetBasicGlobalPermissionsRequestHandler::handle()
{
    // Stored item by item as received; the engine announces only a real change.
    server()->engine()->serverPropertyEngine()->setBasicGlobalPermissions(m_request.basicGlobalPermissions());
    return new client_server_protocol::SetBasicGlobalPermissionsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
