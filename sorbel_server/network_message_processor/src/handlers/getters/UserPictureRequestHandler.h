#pragma once

#include "RequestHandler.h"
#include "user_picture/UserPictureRequest.h"

namespace network_message_processor_impl {

// A user's picture, unless the client holds the stored version already (same modification
// time) or there is none.
class UserPictureRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserPictureRequest;

    explicit UserPictureRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
