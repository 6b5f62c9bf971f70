#pragma once

#include "RequestHandler.h"
#include "attachment/AttachmentPagesRequest.h"

namespace network_message_processor_impl {

// Answers the room's attachments as pages of (id, last-modified) pairs with their checksums.
class AttachmentPagesRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::AttachmentPagesRequest;

    explicit AttachmentPagesRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
