/*
 * Declares a handler that receives its request at construction and does the storing only when
 * handle() is called.
 */
#pragma once

#include "RequestHandler.h"
#include "server_property/SetUserSelfRegistrationOptionsRequest.h"

namespace network_message_processor_impl {

// Stores the self-registration options as received.
class SetUserSelfRegistrationOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetUserSelfRegistrationOptionsRequest;

    explicit SetUserSelfRegistrationOptionsRequestHandler(const RequestType &request);

    // The response is newly allocated and the handler keeps no pointer to it.
    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
