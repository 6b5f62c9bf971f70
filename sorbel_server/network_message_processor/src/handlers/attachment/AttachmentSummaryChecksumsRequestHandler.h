#pragma once

#include "RequestHandler.h"
#include "attachment/AttachmentSummaryChecksumsRequest.h"

namespace network_message_processor_impl {

// Answers one summary checksum of attachments per room of the requester, rooms without
// attachments included.
class AttachmentSummaryChecksumsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::AttachmentSummaryChecksumsRequest;

    explicit AttachmentSummaryChecksumsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
