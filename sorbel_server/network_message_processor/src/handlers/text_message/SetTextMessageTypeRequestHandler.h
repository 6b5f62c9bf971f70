#pragma once

#include "RequestHandler.h"
#include "text_message/update/SetTextMessageTypeRequest.h"

namespace network_message_processor_impl {

// Changes the type of a text message. A new issue gets the requester as its only assignee, a new meeting one
// of 30 minutes from now; nothing is cleared when a message stops being either. The message is marked
// modified.
class SetTextMessageTypeRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetTextMessageTypeRequest;

    // The length of the meeting a message becomes: 30 minutes.
    static constexpr qint64 MeetingDurationMillis = 1800000;

    explicit SetTextMessageTypeRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
