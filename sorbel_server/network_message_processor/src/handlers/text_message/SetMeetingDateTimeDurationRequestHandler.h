#pragma once

#include "RequestHandler.h"
#include "text_message/update/SetMeetingDateTimeDurationRequest.h"

namespace network_message_processor_impl {

// Sets the start and duration of a meeting and marks the message modified.
class SetMeetingDateTimeDurationRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetMeetingDateTimeDurationRequest;

    explicit SetMeetingDateTimeDurationRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
