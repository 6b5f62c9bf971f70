#pragma once

#include "RequestHandler.h"
#include "room_picture/RoomPicturesChecksumRequest.h"

namespace network_message_processor_impl {

// The checksum over the picture modification times of the requester's rooms.
class RoomPicturesChecksumRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::RoomPicturesChecksumRequest;

    explicit RoomPicturesChecksumRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
