#include "handlers/diagnostics/PingTimesRequestHandler.h"

#include "CoMemberSliceWalk.h"
#include "Engine.h"
#include "PingTimes.h"
#include "SorbelServer.h"
#include "diagnostics/PingTimesResponse.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QSharedPointer>

#include <utility>

namespace network_message_processor_impl {

PingTimesRequestHandler::PingTimesRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void PingTimesRequestHandler::startAndDeleteLater()
{
    CoMemberSliceWalk::start(
        server()->engine(), this, userId(),
        [this](const FlatSet<qint64> &slice) {
            for (const UserSession *session :
                server()->userSessionPool()->userSessionsByUserIds(slice.values()))
                m_pingTimes.insert(
                    session->userId(), lastPingTimes(session->pingTimes(), m_request.maxPingTimesCount()));
        },
        [this](CoMemberSliceWalk::Outcome) { answer(); });
}

void PingTimesRequestHandler::answer()
{
    finalizeOnPool<client_server_protocol::PingTimesResponse>(
        m_request.requestId(), std::exchange(m_pingTimes, {}));
}

} // namespace network_message_processor_impl
