/*
 * Takes the push options from the request, fills in the stored Android private key where the
 * request left it empty, and saves the result.
 */
#include "handlers/server_options/SetServerPushNotificationOptionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

SetServerPushNotificationOptionsRequestHandler::SetServerPushNotificationOptionsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetServerPushNotificationOptionsRequestHandler::handle()
{
    ServerPropertyEngine *propertyEngine = server()->engine()->serverPropertyEngine();
    // Held as a modifiable object because the key may be replaced before saving.
    ServerPushNotificationOptions options = m_request.serverPushNotificationOptions();
    // Options read back come without the Android private key: an empty one keeps the stored key.
    if (options.customPushOptionsForAndroid().privateKey().isEmpty()) {
        // The stored key has to be read before the save below, which would otherwise overwrite it
        // with the empty one. It follows that this request can replace the key but not clear it.
        ServerPushNotificationOptions::replaceAndroidPrivateKey(
            propertyEngine->serverPushNotificationOptions().customPushOptionsForAndroid().privateKey(),
            &options);
    }
    propertyEngine->setServerPushNotificationOptions(options);
    return new client_server_protocol::SetServerPushNotificationOptionsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
