#pragma once

#include "RequestHandler.h"
#include "server_property/SetDirectoryServerOptionsRequest.h"

namespace network_message_processor_impl {

// Stores the directory-server options; the stored administrator password is kept unless the request sets
// its change flag.
class SetDirectoryServerOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetDirectoryServerOptionsRequest;

    explicit SetDirectoryServerOptionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
