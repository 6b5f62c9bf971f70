#include "handlers/diagnostics/PingScoresRequestHandler.h"

#include "PingScore.h"
#include "SorbelServer.h"
#include "TcpConnectionPool.h"
#include "diagnostics/PingScoresResponse.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

namespace network_message_processor_impl {

PingScoresRequestHandler::PingScoresRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *PingScoresRequestHandler::handle()
{
    // Only connected sessions count: the co-members with a connection are all that must be
    // looked at, found as the events' recipients are.
    const FlatSet<qint64> coMemberIds = TcpConnectionFinder(server()).coMemberUserIdsToReach(
        userId(), TcpConnectionFinder::Administrators::Left);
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
