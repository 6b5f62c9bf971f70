#pragma once

#include "PingTimes.h"
#include "RequestHandler.h"
#include "diagnostics/PingTimesRequest.h"

namespace network_message_processor_impl {

// Answers the newest ping times of every session, connected or not, of the users who share a
// room with the requester. The co-members are walked a slice per turn (CoMemberSliceWalk), never
// listed whole: in a room of the whole organisation they are every account. For a frame client
// the answer is then made and encoded on the thread pool.
class PingTimesRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::PingTimesRequest;

    explicit PingTimesRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    void answer();

    RequestType m_request;
    PingTimes m_pingTimes;
};

} // namespace network_message_processor_impl
