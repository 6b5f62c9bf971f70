#pragma once

#include "RequestHandler.h"
#include "user_picture/SetUserPictureRequest.h"

namespace network_message_processor_impl {

// Stores a user's picture as received (the engine decodes and scales it), or removes it when
// the request carries no image data.
class SetUserPictureRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetUserPictureRequest;

    explicit SetUserPictureRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
