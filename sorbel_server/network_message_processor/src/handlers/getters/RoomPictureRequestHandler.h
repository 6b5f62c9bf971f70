#pragma once

#include "RequestHandler.h"
#include "room_picture/RoomPictureRequest.h"

namespace network_message_processor_impl {

// A room's picture, unless the client holds the stored version already (same modification
// time) or there is none.
class RoomPictureRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::RoomPictureRequest;

    explicit RoomPictureRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
