#pragma once

#include "RequestHandler.h"
#include "text_message/delete/DeleteTextMessageRequest.h"

namespace network_message_processor_impl {

// Deletes a message with its discussion and attachments; a missing id is only logged by the engine and
// answered with success.
class DeleteTextMessageRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::DeleteTextMessageRequest;

    explicit DeleteTextMessageRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
