/*
 * Reads the directory-server options from the property engine, rebuilds them with the password
 * left out, and sends that second object to the client. The stored options are only read.
 */
#include "handlers/server_options/DirectoryServerOptionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "server_property/DirectoryServerOptionsResponse.h"

namespace network_message_processor_impl {

DirectoryServerOptionsRequestHandler::DirectoryServerOptionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *DirectoryServerOptionsRequestHandler::handle()
{
    // Every field but the administrator's password, which never leaves the server.
    const DirectoryServerOptions stored
        = server()->engine()->serverPropertyEngine()->directoryServerOptions();
    // The arguments are positional, with the blank one in the password's place. A client that
    // sends these options back must leave the change flag unset, or
    // SetDirectoryServerOptionsRequestHandler would store the blank as the password.
    const DirectoryServerOptions answered(stored.isDirectoryServerEnabled(), stored.hostPort(),
        stored.isSslEnabled(), stored.adminDn(), QString(), stored.baseDnForUserAuth(),
        stored.attrNameForUserAuth(), stored.isUserSyncEnabled(), stored.userSyncIntervalInMillis(),
        stored.fieldMapping());
    return new client_server_protocol::DirectoryServerOptionsResponse(
        m_request.requestId(), client_server_protocol::ResponseError(), answered);
}

} // namespace network_message_processor_impl
