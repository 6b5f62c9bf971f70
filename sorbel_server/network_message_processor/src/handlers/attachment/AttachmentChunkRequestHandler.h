#pragma once

#include "RequestHandler.h"
#include "attachment/download/AttachmentChunkRequest.h"

namespace network_message_processor_impl {

// Answers up to the requested number of bytes of the attachment's file from the requested
// offset, as the file store reads them; what the file holds so far is served during an upload.
class AttachmentChunkRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::AttachmentChunkRequest;

    explicit AttachmentChunkRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
