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
    using client_server_protocol::PingTimesResponse;
    if (!takesEncodedResponse()) {
        finalize(new PingTimesResponse(m_request.requestId(), std::exchange(m_pingTimes, {})));
        return;
    }
    // The times of every session of every co-member: made into the answer and encoded on the
    // pool, and let go of there.
    encodeAnswerOnPool([requestId = m_request.requestId(), pingTimes = std::exchange(m_pingTimes, {})] {
        const PingTimesResponse response(requestId, pingTimes);
        // In the response's place once it is encoded: its type and request id, no times.
        return TcpOutgoingMessage::encode(response,
            QSharedPointer<const client_server_protocol::NetworkMessage>(
                new PingTimesResponse(requestId, PingTimes())));
    });
}

} // namespace network_message_processor_impl
