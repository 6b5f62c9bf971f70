/*
 * Declares the read-only handler for basic public-room permissions; its only state is the stored
 * request, from which handle() later takes the id for the response.
 */
#pragma once

#include "RequestHandler.h"
#include "permissions/public_room/BasicPublicRoomPermissionsRequest.h"

namespace network_message_processor_impl {

// Answers the stored basic public-room permissions.
class BasicPublicRoomPermissionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::BasicPublicRoomPermissionsRequest;

    explicit BasicPublicRoomPermissionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
