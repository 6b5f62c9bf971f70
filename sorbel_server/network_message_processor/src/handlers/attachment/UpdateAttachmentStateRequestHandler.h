#pragma once

#include "RequestHandler.h"
#include "attachment/update/UpdateAttachmentStateRequest.h"

namespace network_message_processor_impl {

// Sets a state that the client reports (Initial, the client-side checksum states, upload in
// progress or failed). The server's verification states are its own to set, and
// ReadyForDownloadFromServerToClient is final.
class UpdateAttachmentStateRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UpdateAttachmentStateRequest;

    explicit UpdateAttachmentStateRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
