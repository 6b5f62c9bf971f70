/*
 * Passes the push options of the request to the requester's session as they came and builds the
 * answer in the same call.
 */
#include "handlers/handshake_login/SetUserPushNotificationOptionsRequestHandler.h"

#include "core/ResponseError.h"
#include "session/UserSession.h"

#include <QDebug>

namespace network_message_processor_impl {

SetUserPushNotificationOptionsRequestHandler::SetUserPushNotificationOptionsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetUserPushNotificationOptionsRequestHandler::handle()
{
    UserSession *session = userSession();
    // The log line is the sole trace of a missing session, since both branches lead to the same
    // response.
    if (session == nullptr)
        qCritical() << "UserSession not found";
    else
        session->setUserPushNotificationOptions(m_request.userPushNotificationOptions());
    return new client_server_protocol::SetUserPushNotificationOptionsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
