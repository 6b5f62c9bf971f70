/*
 * Builds a summary from the four room lists of the request under the session's user id, filters it
 * by permissions and keeps the result on the session. The answer does not tell which rooms were
 * dropped.
 */
#include "handlers/call/SetUserIntercomSummaryRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "engine_events/UserIntercomSummaryFilter.h"
#include "session/UserSession.h"

namespace network_message_processor_impl {

SetUserIntercomSummaryRequestHandler::SetUserIntercomSummaryRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetUserIntercomSummaryRequestHandler::handle()
{
    UserSession *session = userSession();
    // Without a session there is nowhere to keep the choice, so it is passed over and the answer
    // is the same.
    if (session != nullptr) {
        const UserIntercomSummary requested(session->userId(), m_request.listenInRoomIds(),
            m_request.talkToRoomIds(), m_request.watchVideoInRoomIds(), m_request.streamVideoToRoomIds());
        session->setUserIntercomSummary(
            filterUserIntercomSummaryByPermissions(server()->engine(), requested));
    }
    return new client_server_protocol::SetUserIntercomSummaryResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
