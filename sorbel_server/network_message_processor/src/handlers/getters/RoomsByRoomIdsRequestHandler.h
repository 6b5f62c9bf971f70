#pragma once

#include "RequestHandler.h"
#include "room/RoomsByRoomIdsRequest.h"

namespace network_message_processor_impl {

// The requested rooms that the requester belongs to, with all their memberships; other ids are
// left out without notice.
class RoomsByRoomIdsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::RoomsByRoomIdsRequest;

    explicit RoomsByRoomIdsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
