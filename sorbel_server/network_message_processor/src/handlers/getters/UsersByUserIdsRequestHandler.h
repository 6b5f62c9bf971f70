#pragma once

#include "RequestHandler.h"
#include "user/search/UsersByUserIdsRequest.h"

namespace network_message_processor_impl {

// The requested users without password hashes and, unless the requester may see them, without
// others' personal details; unknown ids are left out.
class UsersByUserIdsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UsersByUserIdsRequest;

    explicit UsersByUserIdsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
