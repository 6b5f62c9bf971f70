#pragma once

#include "RequestHandler.h"
#include "TextMessageUserReactions.h"
#include "text_message/update/SetTextMessageUserReactionRequest.h"

namespace network_message_processor_impl {

// Sets, replaces or withdraws (empty text) the requester's reaction to a message. Only the message's
// last-modified time changes with it: a reaction does not make the message unread for others.
//
// A reaction is a short text, in practice one emoji, and it is stored in the message and sent with it
// to every member on each later change of the message: one longer than MaxReactionLength UTF-16
// units is refused with tooLongText, so that no member can make a message grow by its reaction.
class SetTextMessageUserReactionRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetTextMessageUserReactionRequest;

    // Room for the longest emoji sequences (families, flags with tags, skin tones) several times over.
    static constexpr qsizetype MaxReactionLength = 64;

    explicit SetTextMessageUserReactionRequestHandler(const RequestType &request);

    // "The reaction is too long: <length> UTF-16 units; at most <MaxReactionLength>".
    static QString tooLongText(qsizetype length);

    client_server_protocol::Response *handle() override;

private:
    // The text of the user's first reaction; empty when he has none.
    static QString firstReactionText(const TextMessageUserReactions &reactions, qint64 userId);

    RequestType m_request;
};

} // namespace network_message_processor_impl
