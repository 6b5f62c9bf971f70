#pragma once

#include "RequestHandler.h"
#include "room/DeleteRoomRequest.h"

namespace network_message_processor_impl {

// Deletes a room; the engine removes its memberships, messages, attachments and picture with it.
class DeleteRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::DeleteRoomRequest;

    explicit DeleteRoomRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
