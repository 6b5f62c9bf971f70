#pragma once

#include "RequestHandler.h"
#include "user_registration/UserSelfRegistrationRequirementsRequest.h"

namespace network_message_processor_impl {

// Answers whether self-registration is open and whether it needs a mailed verification code,
// as the stored options say (both false while none are stored). Served before login.
class UserSelfRegistrationRequirementsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserSelfRegistrationRequirementsRequest;

    explicit UserSelfRegistrationRequirementsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
