#pragma once

#include "RequestHandler.h"
#include "user_to_room_relation/SetRoomNotificationsMutedRequest.h"

namespace network_message_processor_impl {

// Mutes or unmutes a room's notifications for the requester; his other settings stay.
class SetRoomNotificationsMutedRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetRoomNotificationsMutedRequest;

    explicit SetRoomNotificationsMutedRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
