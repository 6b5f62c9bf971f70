#include "handlers/diagnostics/PingScoresRequestHandler.h"

#include "Engine.h"
#include "PingScore.h"
#include "SorbelServer.h"
#include "TcpConnectionPool.h"
#include "UserToRoomRelationEngine.h"
#include "diagnostics/PingScoresResponse.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

namespace network_message_processor_impl {

PingScoresRequestHandler::PingScoresRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *PingScoresRequestHandler::handle()
{
    const FlatSet<qint64> coMemberIds
        = server()->engine()->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId());
    QMultiMap<qint64, PingScore> pingScores;
    for (const UserSession *session :
        server()->userSessionPool()->userSessionsByUserIds(coMemberIds.values())) {
        if (server()->tcpConnectionPool()->connectionsByUserSessionId(session->userSessionId()).isEmpty())
            continue;
        pingScores.insert(session->userId(), PingScore::fromPingTimes(session->pingTimes()));
    }
    return new client_server_protocol::PingScoresResponse(m_request.requestId(), pingScores);
}

} // namespace network_message_processor_impl
