#pragma once

#include "RequestHandler.h"
#include "attachment/AttachmentIdToLastModifiedRequest.h"

namespace network_message_processor_impl {

// Answers the last-modified times of the room's attachments whose ids lie in the requested range.
class AttachmentIdToLastModifiedRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::AttachmentIdToLastModifiedRequest;

    explicit AttachmentIdToLastModifiedRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
