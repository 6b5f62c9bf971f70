#pragma once

#include "RequestHandler.h"
#include "user_registration/CheckEmailAddressVerificationCodeRequest.h"

namespace network_message_processor_impl {

// Answers whether the code is the live one of the user name and was sent to the address (all
// compared exactly). The code stays valid for the registration. Served before login.
class CheckEmailAddressVerificationCodeRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::CheckEmailAddressVerificationCodeRequest;

    explicit CheckEmailAddressVerificationCodeRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
