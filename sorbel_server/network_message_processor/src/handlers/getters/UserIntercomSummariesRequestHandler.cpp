/*
 * Gathers the summaries over several turns: the walk hands over slices of co-member ids, each
 * slice appends its summaries to the handler's list, and the end of the walk triggers the answer.
 * The walk's outcome is not looked at, so whatever has been gathered by then is sent.
 */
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
    // The exchange hands the whole list over and leaves the member empty.
    finalizeOnPool<client_server_protocol::UserIntercomSummariesResponse>(
        m_request.requestId(), std::exchange(m_summaries, {}));
}

} // namespace network_message_processor_impl
