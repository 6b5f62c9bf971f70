/*
 * Declares a handler that answers one request for the web-client options and changes nothing.
 */
#pragma once

#include "RequestHandler.h"
#include "server_property/WebClientOptionsRequest.h"

namespace network_message_processor_impl {

// Answers the stored web-client options.
class WebClientOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::WebClientOptionsRequest;

    explicit WebClientOptionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    // Needed after construction only for the request id in the response.
    RequestType m_request;
};

} // namespace network_message_processor_impl
