#pragma once

#include "RequestHandler.h"
#include "handshake_login_logout/RenewWebApiAccessTokenRequest.h"

namespace network_message_processor_impl {

// Hands out a new web-API access token of the target user: 16 random bytes that exist only in the
// response, while the stored tokens keep their SHA-1 digest (with no expiry), replacing the user's earlier
// one. An unknown target user is answered with an empty token and an error.
class RenewWebApiAccessTokenRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::RenewWebApiAccessTokenRequest;

    explicit RenewWebApiAccessTokenRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
