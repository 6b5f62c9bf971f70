#pragma once

#include "RequestHandler.h"
#include "room/ClearChatHistoryRequest.h"

namespace network_message_processor_impl {

// Clears the room's top-level messages created within the requested times, with their
// discussions. The answer (always success) goes at once, before the room is even looked at;
// the clearing follows on the main thread after a short delay, so a message created within
// the range meanwhile is cleared too, and goes on over as many turns as a long history takes
// (ChatHistoryClearing). The time range is fixed when the request is handled. A server
// destroyed before the delay has passed clears nothing.
class ClearChatHistoryRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::ClearChatHistoryRequest;

    static constexpr int DefaultClearingDelayInMillis = 100;

    explicit ClearChatHistoryRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

    // The delay between the answer and the clearing, for every handler started afterwards.
    // Tests lengthen it.
    static int clearingDelayInMillis() { return s_clearingDelayInMillis; }
    static void setClearingDelayInMillis(int millis) { s_clearingDelayInMillis = millis; }

private:
    RequestType m_request;

    inline static int s_clearingDelayInMillis = DefaultClearingDelayInMillis;
};

} // namespace network_message_processor_impl
