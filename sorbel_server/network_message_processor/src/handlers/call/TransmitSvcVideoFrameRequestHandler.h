#pragma once

#include "RequestHandler.h"
#include "video/TransmitSvcVideoFrameRequest.h"

namespace network_message_processor_impl {

// Relays one scalable camera frame to the sessions that watch a room the sender streams to,
// each cut to the layers the receiver's quality manager allows; answers the server's clock.
class TransmitSvcVideoFrameRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TransmitSvcVideoFrameRequest;

    explicit TransmitSvcVideoFrameRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
