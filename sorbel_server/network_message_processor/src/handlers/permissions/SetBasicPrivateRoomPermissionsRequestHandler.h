/*
 * Declares the writing counterpart of the basic private-room permissions handler; the stored
 * request supplies both the permissions to save and the id for the response.
 */
#pragma once

#include "RequestHandler.h"
#include "permissions/private_room/SetBasicPrivateRoomPermissionsRequest.h"

namespace network_message_processor_impl {

// Stores the basic private-room permissions as received.
class SetBasicPrivateRoomPermissionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetBasicPrivateRoomPermissionsRequest;

    explicit SetBasicPrivateRoomPermissionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
