#pragma once

#include "RequestHandler.h"
#include "user_to_room_relation/SetRoomArchivedRequest.h"

namespace network_message_processor_impl {

// Archives or unarchives a room for the requester; either way the room is no longer pinned.
class SetRoomArchivedRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetRoomArchivedRequest;

    explicit SetRoomArchivedRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
