#include "handlers/diagnostics/PingTimesRequestHandler.h"

#include "Engine.h"
#include "PingTimes.h"
#include "SorbelServer.h"
#include "UserToRoomRelationEngine.h"
#include "diagnostics/PingTimesResponse.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

namespace network_message_processor_impl {

PingTimesRequestHandler::PingTimesRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *PingTimesRequestHandler::handle()
{
    const FlatSet<qint64> coMemberIds
        = server()->engine()->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId());
    PingTimes pingTimes;
    for (const UserSession *session :
        server()->userSessionPool()->userSessionsByUserIds(coMemberIds.values()))
        pingTimes.insert(
            session->userId(), lastPingTimes(session->pingTimes(), m_request.maxPingTimesCount()));
    return new client_server_protocol::PingTimesResponse(m_request.requestId(), pingTimes);
}

} // namespace network_message_processor_impl
