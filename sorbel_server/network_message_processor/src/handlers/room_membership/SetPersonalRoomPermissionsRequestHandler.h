#pragma once

#include "RequestHandler.h"
#include "permissions/SetPersonalRoomPermissionsRequest.h"

namespace network_message_processor_impl {

// Replaces a member's personal permission layer for the room as a whole (items sent as
// Inherited included).
class SetPersonalRoomPermissionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetPersonalRoomPermissionsRequest;

    explicit SetPersonalRoomPermissionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
