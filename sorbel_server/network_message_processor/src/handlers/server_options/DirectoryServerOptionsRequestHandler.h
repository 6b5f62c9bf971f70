#pragma once

#include "RequestHandler.h"
#include "server_property/DirectoryServerOptionsRequest.h"

namespace network_message_processor_impl {

// Answers the stored directory-server options without the administrator's password.
class DirectoryServerOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::DirectoryServerOptionsRequest;

    explicit DirectoryServerOptionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
