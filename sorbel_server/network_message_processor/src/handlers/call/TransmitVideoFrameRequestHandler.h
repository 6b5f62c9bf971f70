#pragma once

#include "RequestHandler.h"
#include "video/TransmitVideoFrameRequest.h"

namespace network_message_processor_impl {

// Relays one plain camera frame to the sessions that watch a room the sender streams to.
class TransmitVideoFrameRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TransmitVideoFrameRequest;

    explicit TransmitVideoFrameRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
