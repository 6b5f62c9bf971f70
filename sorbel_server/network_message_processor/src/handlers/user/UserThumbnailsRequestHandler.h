#pragma once

#include "RequestHandler.h"
#include "user_picture/UserThumbnailsRequest.h"

namespace network_message_processor_impl {

// The 64 x 64 thumbnail of every requested user, an empty one for a user without a picture or
// without an account.
class UserThumbnailsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserThumbnailsRequest;

    explicit UserThumbnailsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
