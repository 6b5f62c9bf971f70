#pragma once

#include "RequestHandler.h"
#include "attachment/delete/DeleteAttachmentRequest.h"

namespace network_message_processor_impl {

// Deletes an attachment; its text message goes too when it has no text, no other attachment
// and the requester may delete it, and is marked as modified by the requester otherwise.
class DeleteAttachmentRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::DeleteAttachmentRequest;

    explicit DeleteAttachmentRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
