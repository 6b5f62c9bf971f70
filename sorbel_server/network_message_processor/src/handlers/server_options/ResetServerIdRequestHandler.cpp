#include "handlers/server_options/ResetServerIdRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/user_session/UserSessionEnd.h"
#include "session/UserSessionPool.h"

namespace network_message_processor_impl {

ResetServerIdRequestHandler::ResetServerIdRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *ResetServerIdRequestHandler::handle()
{
    server()->engine()->serverPropertyEngine()->resetServerId();
    // Every login ends on a later turn, the requester's included, so this answer still goes out.
    UserSessionEnd::endAfterPendingAnswers(server(), server()->userSessionPool()->allUserSessions());
    return new client_server_protocol::ResetServerIdResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
