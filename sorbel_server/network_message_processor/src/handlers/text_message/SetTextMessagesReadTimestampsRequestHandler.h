#pragma once

#include "RequestHandler.h"
#include "text_message/read_timestamps/SetTextMessagesReadTimestampsRequest.h"

namespace network_message_processor_impl {

// Records when the requester read messages: all now without times; each at its time (no later than now, no
// earlier than the first instant the clients know) with one time per id; nothing when the lists differ in
// length. Always answered with success; the engine skips messages of rooms that the requester is not related
// to.
class SetTextMessagesReadTimestampsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetTextMessagesReadTimestampsRequest;

    // 2022-07-23 21:00:00 UTC: a read time at or before it is raised to it.
    static constexpr qint64 EarliestReadUtcMillis = 1658610000000;

    explicit SetTextMessagesReadTimestampsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
