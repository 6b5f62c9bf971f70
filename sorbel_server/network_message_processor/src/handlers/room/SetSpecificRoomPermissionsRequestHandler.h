#pragma once

#include "RequestHandler.h"
#include "permissions/SetSpecificRoomPermissionsRequest.h"

namespace network_message_processor_impl {

// Replaces the room's own permission layer as a whole by the request's items; the room is
// rewritten even when they equal the stored ones.
class SetSpecificRoomPermissionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetSpecificRoomPermissionsRequest;

    explicit SetSpecificRoomPermissionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
