#pragma once

#include "RequestHandler.h"
#include "attachment/upload/AttachmentFileInfoRequest.h"

namespace network_message_processor_impl {

// Answers whether the attachment's file exists on the server and how many bytes it holds: the
// offset from which an upload continues.
class AttachmentFileInfoRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::AttachmentFileInfoRequest;

    explicit AttachmentFileInfoRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
