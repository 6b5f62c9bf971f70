#include "handlers/handshake_login/LogoutRequestHandler.h"

#include "core/ResponseError.h"
#include "handlers/user_session/UserSessionEnd.h"
#include "handshake_login_logout/LogoutResponse.h"
#include "session/UserSession.h"

namespace network_message_processor_impl {

LogoutRequestHandler::LogoutRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *LogoutRequestHandler::handle()
{
    // Its stored row goes in this turn's transaction, whose COMMIT releases this answer; the
    // session, with its connections, goes after the answer.
    UserSession *session = userSession();
    if (session != nullptr)
        UserSessionEnd::endAfterPendingAnswers(server(), {session});
    return new client_server_protocol::LogoutResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
