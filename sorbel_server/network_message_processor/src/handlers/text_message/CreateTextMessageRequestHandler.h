#pragma once

#include "RequestHandler.h"
#include "TextMessageUserReactions.h"
#include "text_message/create/CreateTextMessageRequest.h"

namespace network_message_processor_impl {

// Has the engine store a new message of the requester (the engine announces it to the room's members inside
// the call, so they see it before the answer) and answers its id. A message that is not stored afterwards
// (the engine refused it) is answered with an error, not with an id. Of the reactions the client puts in
// the properties only the requester's own is kept.
class CreateTextMessageRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::CreateTextMessageRequest;

    explicit CreateTextMessageRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    // The requester's own reaction of the client's list, if any; never another user's.
    TextMessageUserReactions ownReactionOnly(const TextMessageUserReactions &fromClient) const;

    RequestType m_request;
};

} // namespace network_message_processor_impl
