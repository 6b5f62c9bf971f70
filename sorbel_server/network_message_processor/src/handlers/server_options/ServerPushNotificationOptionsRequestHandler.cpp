/*
 * Fetches the push options, blanks one key in the local object and answers with the rest
 * unchanged.
 */
#include "handlers/server_options/ServerPushNotificationOptionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "server_property/ServerPushNotificationOptionsResponse.h"

namespace network_message_processor_impl {

ServerPushNotificationOptionsRequestHandler::ServerPushNotificationOptionsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *ServerPushNotificationOptionsRequestHandler::handle()
{
    // The private key of the custom Android options never leaves the server.
    ServerPushNotificationOptions options
        = server()->engine()->serverPropertyEngine()->serverPushNotificationOptions();
    // Must come before the response is built, which takes the options as they are then. The blank
    // also works as a marker: when a client sends it back,
    // SetServerPushNotificationOptionsRequestHandler keeps the stored key.
    ServerPushNotificationOptions::replaceAndroidPrivateKey(QString(), &options);
    return new client_server_protocol::ServerPushNotificationOptionsResponse(
        m_request.requestId(), client_server_protocol::ResponseError(), options);
}

} // namespace network_message_processor_impl
