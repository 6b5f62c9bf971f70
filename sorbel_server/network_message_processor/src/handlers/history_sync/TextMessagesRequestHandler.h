#pragma once

#include "RequestHandler.h"
#include "text_message/sync/TextMessagesRequest.h"

namespace network_message_processor_impl {

// Answers the requested messages that exist and lie in rooms of the requester, by id; more than 10000 ids are
// refused.
class TextMessagesRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TextMessagesRequest;

    explicit TextMessagesRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
