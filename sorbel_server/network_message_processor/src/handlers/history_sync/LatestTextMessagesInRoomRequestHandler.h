#pragma once

#include "RequestHandler.h"
#include "text_message/sync/LatestTextMessagesInRoomRequest.h"

namespace network_message_processor_impl {

// Answers the newest messages of a room above an id with their attachments: at most 1000 (a limit above or
// below 0 means 1000), and, of those, the newest that fit one frame.
class LatestTextMessagesInRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::LatestTextMessagesInRoomRequest;

    explicit LatestTextMessagesInRoomRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
