#pragma once

#include "RequestHandler.h"
#include "attachment/thumbnail/SetAttachmentThumbnailRequest.h"

namespace network_message_processor_impl {

// Stores the thumbnail image of an existing attachment and marks the attachment as having one.
class SetAttachmentThumbnailRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetAttachmentThumbnailRequest;

    explicit SetAttachmentThumbnailRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
