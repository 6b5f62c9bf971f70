#pragma once

#include "RequestHandler.h"
#include "attachment/AttachmentsRequest.h"

namespace network_message_processor_impl {

// Answers the attachments of the requested ids; unknown ids are left out.
class AttachmentsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::AttachmentsRequest;

    explicit AttachmentsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
