#pragma once

#include "RequestHandler.h"
#include "text_message/sync/TextMessageIdToLastModifiedRequest.h"

namespace network_message_processor_impl {

// Answers the last-modified times of a room's messages whose ids lie in the requested range.
class TextMessageIdToLastModifiedRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TextMessageIdToLastModifiedRequest;

    explicit TextMessageIdToLastModifiedRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
