#pragma once

#include "RequestHandler.h"
#include "attachment/update/SetAttachmentFileChecksumRequest.h"

namespace network_message_processor_impl {

// Stores the client's checksum of the file, once, and opens the upload (state
// UploadFromClientToServerInProgress).
class SetAttachmentFileChecksumRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetAttachmentFileChecksumRequest;

    explicit SetAttachmentFileChecksumRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
