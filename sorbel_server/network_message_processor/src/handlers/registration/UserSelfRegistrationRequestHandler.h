#pragma once

#include "RequestHandler.h"
#include "user_registration/UserSelfRegistrationRequest.h"

namespace network_message_processor_impl {

// Creates an active, non-administrator account with the chosen name and password when
// self-registration is open; when verification is required, only with the live code of the
// name and the address it went to, which becomes the account's e-mail address. Opens no
// session. Served before login.
class UserSelfRegistrationRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserSelfRegistrationRequest;

    explicit UserSelfRegistrationRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
