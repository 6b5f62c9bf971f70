/*
 * Passes the chosen status to the presence status manager under the user id of the session, since
 * the handler takes only the status from the request; without a session nothing is recorded, and
 * the response is the same.
 */
#include "handlers/presence/SetPresenceStatusRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "presence/PresenceStatusManager.h"
#include "session/UserSession.h"

namespace network_message_processor_impl {

SetPresenceStatusRequestHandler::SetPresenceStatusRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetPresenceStatusRequestHandler::handle()
{
    const UserSession *session = userSession();
    if (session != nullptr)
        server()->presenceStatusManager()->setPresenceStatus(session->userId(), m_request.presenceStatus());
    return new client_server_protocol::SetPresenceStatusResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
