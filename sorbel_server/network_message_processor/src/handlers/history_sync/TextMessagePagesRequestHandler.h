#pragma once

#include "RequestHandler.h"
#include "text_message/sync/TextMessagePagesRequest.h"

namespace network_message_processor_impl {

// Reads a room's id-to-last-modified map on the main thread and has a response task cut it into checksummed
// pages on the thread pool; answered when the task is done.
class TextMessagePagesRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TextMessagePagesRequest;

    explicit TextMessagePagesRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
