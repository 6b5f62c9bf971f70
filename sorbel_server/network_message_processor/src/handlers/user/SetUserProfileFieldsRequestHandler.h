#pragma once

#include "RequestHandler.h"
#include "user/update/SetUserProfileFieldsRequest.h"

namespace network_message_processor_impl {

// Replaces a user's profile texts and lists, keeping one e-mail address (the first given) and
// the stored permissions and flags. Answers success even for a missing user, which it logs.
class SetUserProfileFieldsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetUserProfileFieldsRequest;

    explicit SetUserProfileFieldsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
