#pragma once

#include "RequestHandler.h"
#include "attachment/create/CreateAttachmentRequest.h"

namespace network_message_processor_impl {

// Creates an attachment in state Initial for a text message (the requester's newest one in the
// room when the message id is -1) and marks the message as modified by the requester.
class CreateAttachmentRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::CreateAttachmentRequest;

    explicit CreateAttachmentRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
