#pragma once

#include "RequestHandler.h"
#include "TextMessageUserReactions.h"
#include "text_message/update/SetTextMessageUserReactionRequest.h"

namespace network_message_processor_impl {

// Sets, replaces or withdraws (empty text) the requester's reaction to a message. Only the message's
// last-modified time changes with it: a reaction does not make the message unread for others.
class SetTextMessageUserReactionRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetTextMessageUserReactionRequest;

    explicit SetTextMessageUserReactionRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    // The text of the user's first reaction; empty when he has none.
    static QString firstReactionText(const TextMessageUserReactions &reactions, qint64 userId);

    RequestType m_request;
};

} // namespace network_message_processor_impl
