#pragma once

#include "RequestHandler.h"
#include "user_picture/UserPicturesChecksumRequest.h"

namespace network_message_processor_impl {

// The checksums over the picture modification times of all users and of the requester's
// co-members.
class UserPicturesChecksumRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserPicturesChecksumRequest;

    explicit UserPicturesChecksumRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
