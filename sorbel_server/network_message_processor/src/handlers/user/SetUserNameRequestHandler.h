#pragma once

#include "RequestHandler.h"
#include "user/update/SetUserNameRequest.h"

namespace network_message_processor_impl {

// Renames a user. The new name must be valid and belong to nobody yet, the user itself
// included, so a user's current name is refused as taken.
class SetUserNameRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetUserNameRequest;

    explicit SetUserNameRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
