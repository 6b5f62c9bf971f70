#pragma once

#include "RequestHandler.h"
#include "user/search/SearchUserRequest.h"

namespace network_message_processor_impl {

// Finds at most ten users whose name contains the phrase, earliest match first, without
// password hashes and, unless the requester may see them, without others' personal details.
class SearchUserRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SearchUserRequest;

    explicit SearchUserRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
