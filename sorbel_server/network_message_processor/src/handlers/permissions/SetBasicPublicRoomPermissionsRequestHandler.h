/*
 * Declares the writing counterpart of the basic public-room permissions handler; the stored
 * request supplies both the permissions to save and the id for the response.
 */
#pragma once

#include "RequestHandler.h"
#include "permissions/public_room/SetBasicPublicRoomPermissionsRequest.h"

namespace network_message_processor_impl {

// Stores the basic public-room permissions as received.
class SetBasicPublicRoomPermissionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetBasicPublicRoomPermissionsRequest;

    explicit SetBasicPublicRoomPermissionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
