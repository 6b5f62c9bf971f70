/*
 * Declares the handler that keeps its own copy of a thumbnail request and answers it in one call
 * to handle(), which returns the response object directly.
 */
#pragma once

#include "RequestHandler.h"
#include "attachment/thumbnail/AttachmentThumbnailRequest.h"

namespace network_message_processor_impl {

// Answers the stored thumbnail image of an attachment.
class AttachmentThumbnailRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::AttachmentThumbnailRequest;

    explicit AttachmentThumbnailRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
