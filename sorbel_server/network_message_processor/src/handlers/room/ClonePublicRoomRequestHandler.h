#pragma once

#include "RequestHandler.h"
#include "room/ClonePublicRoomRequest.h"

namespace network_message_processor_impl {

// Creates a public room with the members of another one, each with his own settings for the
// room; the requester, when he is a member, becomes a moderator of the copy. The copy has the
// default room settings: nothing else of the source (its settings, messages, attachments,
// picture) is copied.
class ClonePublicRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::ClonePublicRoomRequest;

    explicit ClonePublicRoomRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
