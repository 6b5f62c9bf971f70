#pragma once

#include "RequestHandler.h"
#include "server_property/SmtpServerOptionsRequest.h"

namespace network_message_processor_impl {

// Answers the stored SMTP options, password included (administrators edit it).
class SmtpServerOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SmtpServerOptionsRequest;

    explicit SmtpServerOptionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
