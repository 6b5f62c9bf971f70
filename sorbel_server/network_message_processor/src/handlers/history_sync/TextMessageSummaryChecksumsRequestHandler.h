#pragma once

#include "RequestHandler.h"
#include "text_message/sync/TextMessageSummaryChecksumsRequest.h"

namespace network_message_processor_impl {

// Answers one checksum per room of the requester over the room's pages of the requested size.
class TextMessageSummaryChecksumsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TextMessageSummaryChecksumsRequest;

    explicit TextMessageSummaryChecksumsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
