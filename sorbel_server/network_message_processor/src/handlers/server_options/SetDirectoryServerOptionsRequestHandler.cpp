/*
 * Combines the options from the request with a password taken either from the request or from the
 * store, then saves the combination as a whole.
 */
#include "handlers/server_options/SetDirectoryServerOptionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

SetDirectoryServerOptionsRequestHandler::SetDirectoryServerOptionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetDirectoryServerOptionsRequestHandler::handle()
{
    ServerPropertyEngine *propertyEngine = server()->engine()->serverPropertyEngine();
    const DirectoryServerOptions &given = m_request.directoryServerOptions();
    // Options read back come without the password: it is replaced only on request.
    const QString adminPassword = m_request.changeAdminPassword()
        ? given.adminPassword()
        : propertyEngine->directoryServerOptions().adminPassword();
    // The fields other than the password come from the request, so a client has to send the full
    // set even to change one of them. With the change flag off, a password in the request is
    // ignored; with it on, the given password is stored even if it is empty.
    propertyEngine->setDirectoryServerOptions(
        DirectoryServerOptions(given.isDirectoryServerEnabled(), given.hostPort(), given.isSslEnabled(),
            given.adminDn(), adminPassword, given.baseDnForUserAuth(), given.attrNameForUserAuth(),
            given.isUserSyncEnabled(), given.userSyncIntervalInMillis(), given.fieldMapping()));
    return new client_server_protocol::SetDirectoryServerOptionsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
