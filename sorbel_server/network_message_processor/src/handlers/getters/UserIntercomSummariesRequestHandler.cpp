#include "handlers/getters/UserIntercomSummariesRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "UserToRoomRelationEngine.h"
#include "intercom/IntercomSummaryManager.h"
#include "user_intercom/UserIntercomSummariesResponse.h"

namespace network_message_processor_impl {

UserIntercomSummariesRequestHandler::UserIntercomSummariesRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *UserIntercomSummariesRequestHandler::handle()
{
    const IntercomSummaryManager *manager = server()->intercomSummaryManager();
    QList<UserIntercomSummary> summaries;
    for (const qint64 coMemberUserId :
        server()->engine()->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId()))
        summaries.append(manager->userIntercomSummaryByUserId(coMemberUserId));
    return new client_server_protocol::UserIntercomSummariesResponse(m_request.requestId(), summaries);
}

} // namespace network_message_processor_impl
