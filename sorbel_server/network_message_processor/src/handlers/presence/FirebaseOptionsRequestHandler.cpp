/*
 * Takes the Firebase part out of the server's push notification options, read from the property
 * engine on each call, and returns only that part under the request's id.
 */
#include "handlers/presence/FirebaseOptionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "ServerPushNotificationOptions.h"
#include "SorbelServer.h"
#include "push_notifications/FirebaseOptionsResponse.h"

namespace network_message_processor_impl {

FirebaseOptionsRequestHandler::FirebaseOptionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *FirebaseOptionsRequestHandler::handle()
{
    return new client_server_protocol::FirebaseOptionsResponse(m_request.requestId(),
        server()->engine()->serverPropertyEngine()->serverPushNotificationOptions().firebaseOptions());
}

} // namespace network_message_processor_impl
