#pragma once

#include "RequestHandler.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"

namespace network_message_processor_impl {

// Answers a window of one level of a room (its top level or one discussion) after (direction 1) or before
// (any other direction) a boundary id, with attachments and comment counts: at most 1000 messages, and of
// those the nearest to the boundary that fit one frame.
class TextMessagesInRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TextMessagesInRoomRequest;

    explicit TextMessagesInRoomRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
