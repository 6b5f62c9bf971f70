#pragma once

#include "RequestHandler.h"
#include "room_picture/SetRoomPictureRequest.h"

namespace network_message_processor_impl {

// Stores the room's picture as received (it is neither decoded nor scaled here), or removes it
// when the request carries no image data.
class SetRoomPictureRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetRoomPictureRequest;

    explicit SetRoomPictureRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
