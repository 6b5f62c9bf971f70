/*
 * Declares the read-only handler for basic private-room permissions; the request is held by value,
 * because handle() needs its id after the constructor has returned.
 */
#pragma once

#include "RequestHandler.h"
#include "permissions/private_room/BasicPrivateRoomPermissionsRequest.h"

namespace network_message_processor_impl {

// Answers the stored basic private-room permissions.
class BasicPrivateRoomPermissionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::BasicPrivateRoomPermissionsRequest;

    explicit BasicPrivateRoomPermissionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
