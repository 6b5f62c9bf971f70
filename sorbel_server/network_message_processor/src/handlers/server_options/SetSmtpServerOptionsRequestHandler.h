/*
 * Declares a request handler that is built around one request and produces its response in
 * handle().
 */
#pragma once

#include "RequestHandler.h"
#include "server_property/SetSmtpServerOptionsRequest.h"

namespace network_message_processor_impl {

// Stores the SMTP options as received.
class SetSmtpServerOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetSmtpServerOptionsRequest;

    explicit SetSmtpServerOptionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    // Held by value, so the constructor's argument need not outlive the handler.
    RequestType m_request;
};

} // namespace network_message_processor_impl
