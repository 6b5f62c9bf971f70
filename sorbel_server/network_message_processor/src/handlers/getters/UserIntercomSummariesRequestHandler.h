#pragma once

#include "RequestHandler.h"
#include "UserIntercomSummary.h"
#include "user_intercom/UserIntercomSummariesRequest.h"

#include <QList>

namespace network_message_processor_impl {

// The current intercom summary of every user who shares a room with the requester, in
// ascending id order. The co-members are walked a slice per turn (CoMemberSliceWalk), never
// listed whole: in a room of the whole organisation they are every account. For a frame client
// the answer, a summary per co-member, is then made and encoded on the thread pool.
class UserIntercomSummariesRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserIntercomSummariesRequest;

    explicit UserIntercomSummariesRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    void answer();

    RequestType m_request;
    QList<UserIntercomSummary> m_summaries;
};

} // namespace network_message_processor_impl
