/*
 * Declares a handler whose constructor only keeps the request; the options are stored in handle().
 */
#pragma once

#include "RequestHandler.h"
#include "server_property/SetWebClientOptionsRequest.h"

namespace network_message_processor_impl {

// Stores the web-client options as received.
class SetWebClientOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetWebClientOptionsRequest;

    explicit SetWebClientOptionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    // A copy of the request, which also supplies the id for the response.
    RequestType m_request;
};

} // namespace network_message_processor_impl
