#include "handlers/getters/UserIntercomSummariesRequestHandler.h"

#include "CoMemberSliceWalk.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "intercom/IntercomSummaryManager.h"
#include "user_intercom/UserIntercomSummariesResponse.h"

#include <QSharedPointer>

#include <utility>

namespace network_message_processor_impl {

UserIntercomSummariesRequestHandler::UserIntercomSummariesRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void UserIntercomSummariesRequestHandler::startAndDeleteLater()
{
    CoMemberSliceWalk::start(
        server()->engine(), this, userId(),
        [this](const FlatSet<qint64> &slice) {
            const IntercomSummaryManager *manager = server()->intercomSummaryManager();
            for (const qint64 coMemberUserId : slice)
                m_summaries.append(manager->userIntercomSummaryByUserId(coMemberUserId));
        },
        [this](CoMemberSliceWalk::Outcome) { answer(); });
}

void UserIntercomSummariesRequestHandler::answer()
{
    using client_server_protocol::UserIntercomSummariesResponse;
    if (!takesEncodedResponse()) {
        finalize(new UserIntercomSummariesResponse(m_request.requestId(), std::exchange(m_summaries, {})));
        return;
    }
    // A summary for every co-member: made into the answer and encoded on the pool, and let go
    // of there.
    encodeAnswerOnPool([requestId = m_request.requestId(), summaries = std::exchange(m_summaries, {})] {
        const UserIntercomSummariesResponse response(requestId, summaries);
        // In the response's place once it is encoded: its type and request id, no summaries.
        return TcpOutgoingMessage::encode(response,
            QSharedPointer<const client_server_protocol::NetworkMessage>(
                new UserIntercomSummariesResponse(requestId, {})));
    });
}

} // namespace network_message_processor_impl
