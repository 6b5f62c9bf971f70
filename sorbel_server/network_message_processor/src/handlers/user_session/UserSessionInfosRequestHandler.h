#pragma once

#include "RequestHandler.h"
#include "user_session/UserSessionInfosRequest.h"

namespace network_message_processor_impl {

// Lists the logged-in sessions of a user (the permission check has limited the request to the requester's
// own id or an administrator).
class UserSessionInfosRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserSessionInfosRequest;

    explicit UserSessionInfosRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
