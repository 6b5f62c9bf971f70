/*
 * Hands the encryption key from the request to the requester's session as it came and returns the
 * answer from the same call.
 */
#include "handlers/handshake_login/SetPushNotificationEncryptionKeyRequestHandler.h"

#include "core/ResponseError.h"
#include "session/UserSession.h"

#include <QDebug>

namespace network_message_processor_impl {

SetPushNotificationEncryptionKeyRequestHandler::SetPushNotificationEncryptionKeyRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetPushNotificationEncryptionKeyRequestHandler::handle()
{
    UserSession *session = userSession();
    // A missing session is only logged; the response below is the same as after a stored key.
    if (session == nullptr)
        qCritical() << "UserSession not found";
    else
        session->setPushNotificationEncryptionKey(m_request.encryptionKey());
    return new client_server_protocol::SetPushNotificationEncryptionKeyResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
