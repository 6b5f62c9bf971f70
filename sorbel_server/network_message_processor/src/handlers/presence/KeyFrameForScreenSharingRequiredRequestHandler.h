#pragma once

#include "RequestHandler.h"
#include "screen_sharing_and_remote_control/KeyFrameForScreenSharingRequiredRequest.h"

namespace network_message_processor_impl {

// Asks a screen publisher's connections for a key frame of the room's stream; the asker is not
// named.
class KeyFrameForScreenSharingRequiredRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::KeyFrameForScreenSharingRequiredRequest;

    explicit KeyFrameForScreenSharingRequiredRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
