#pragma once

#include "RequestHandler.h"
#include "attachment/move_to_another_text_message/MoveAttachmentToAnotherTextMessageRequest.h"

namespace network_message_processor_impl {

// Moves an attachment to another text message (into its room). The engine logs and changes
// nothing for an unknown attachment or message; the answer is success either way.
class MoveAttachmentToAnotherTextMessageRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::MoveAttachmentToAnotherTextMessageRequest;

    explicit MoveAttachmentToAnotherTextMessageRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
