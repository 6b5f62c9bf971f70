/*
 * Answers with the info records of the sessions that the pool holds for one user at the moment of
 * the call.
 */
#include "handlers/user_session/UserSessionInfosRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "user_session/UserSessionInfosResponse.h"

namespace network_message_processor_impl {

UserSessionInfosRequestHandler::UserSessionInfosRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *UserSessionInfosRequestHandler::handle()
{
    // Looked up by the user id in the request, not the requester's, so an administrator can list
    // another user's sessions. When the pool returns none, the answer is an empty list without an
    // error.
    const QList<UserSession *> sessions
        = server()->userSessionPool()->userSessionsByUserId(m_request.userId());
    UserSessionInfoList infos;
    infos.reserve(sessions.size());
    for (const UserSession *session : sessions)
        infos.append(session->userSessionInfo());
    return new client_server_protocol::UserSessionInfosResponse(
        m_request.requestId(), client_server_protocol::ResponseError(), m_request.userId(), infos);
}

} // namespace network_message_processor_impl
