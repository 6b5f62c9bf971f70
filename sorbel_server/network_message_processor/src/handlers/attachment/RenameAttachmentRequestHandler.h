#pragma once

#include "RequestHandler.h"
#include "attachment/update/RenameAttachmentRequest.h"

namespace network_message_processor_impl {

// Renames an attachment to the requested name without white space at its ends.
class RenameAttachmentRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::RenameAttachmentRequest;

    explicit RenameAttachmentRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
