#pragma once

#include "RequestHandler.h"
#include "text_message/update/UpdateTextMessageRequest.h"

namespace network_message_processor_impl {

// Edits a message: type, markup, text and the issue, meeting, priority and reply properties from the request;
// the stored reactions stay and only the editor remains among the readers, whatever the request's property
// bytes hold.
class UpdateTextMessageRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UpdateTextMessageRequest;

    explicit UpdateTextMessageRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
