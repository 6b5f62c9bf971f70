#pragma once

#include "RequestHandler.h"
#include "diagnostics/ClearStorageCacheRequest.h"

namespace network_message_processor_impl {

// Empties the storage cache and answers the process's memory use before and after.
class ClearStorageCacheRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::ClearStorageCacheRequest;

    explicit ClearStorageCacheRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
