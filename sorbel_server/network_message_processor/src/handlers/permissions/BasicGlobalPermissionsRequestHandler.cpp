/*
 * Reads the basic global permissions from the server property engine each time handle() runs and
 * returns them in a newly allocated response that carries the request's id; nothing is cached in
 * the handler.
 */
#include "handlers/permissions/BasicGlobalPermissionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "permissions/basic_global/BasicGlobalPermissionsResponse.h"

namespace network_message_processor_impl {

BasicGlobalPermissionsRequestHandler::BasicGlobalPermissionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *BasicGlobalPermissionsRequestHandler::handle()
{
    return new client_server_protocol::BasicGlobalPermissionsResponse(
        m_request.requestId(), server()->engine()->serverPropertyEngine()->basicGlobalPermissions());
}

} // namespace network_message_processor_impl
