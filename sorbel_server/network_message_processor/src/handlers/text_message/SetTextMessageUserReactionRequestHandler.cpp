/*
 * Checks the length of the requested reaction, loads the message, changes the requester's entry
 * among its reactions and has the engine store the result. The length check comes first, so a
 * refused text costs no message lookup.
 */
#include "handlers/text_message/SetTextMessageUserReactionRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "core/ResponseError.h"
#include "handlers/text_message/TextMessageChangeRoutine.h"

namespace network_message_processor_impl {

SetTextMessageUserReactionRequestHandler::SetTextMessageUserReactionRequestHandler(const RequestType &request)
    : m_request(request)
{ }

QString SetTextMessageUserReactionRequestHandler::firstReactionText(
    const TextMessageUserReactions &reactions, qint64 userId)
{
    // The search follows the order of the groups and ends at the first hit. A user without a
    // reaction gets a null string, which compares equal to an empty one.
    for (const TextMessageUserReactions::ReactionGroup &group : reactions.reactionGroups()) {
        for (const TextMessageUserReaction &reaction : group) {
            if (reaction.userId() == userId)
                return reaction.reactionUnicodeText();
        }
    }
    return QString();
}

QString SetTextMessageUserReactionRequestHandler::tooLongText(qsizetype length)
{
    return QStringLiteral("The reaction is too long: %1 UTF-16 units; at most %2")
        .arg(length)
        .arg(MaxReactionLength);
}

client_server_protocol::Response *SetTextMessageUserReactionRequestHandler::handle()
{
    // The size counts UTF-16 units, not visible characters. An emoji written as a surrogate pair
    // counts as 2, so 32 of them just fit and 33, with 66 units, are refused.
    if (m_request.reactionUnicodeText().size() > MaxReactionLength) {
        return new client_server_protocol::SetTextMessageUserReactionResponse(m_request.requestId(),
            client_server_protocol::ResponseError(tooLongText(m_request.reactionUnicodeText().size())));
    }
    TextMessageEngine *textMessageEngine = server()->engine()->textMessageEngine();
    TextMessage textMessage = textMessageEngine->textMessageByTextMessageId(m_request.textMessageId());
    if (textMessage.isNull()) {
        return new client_server_protocol::SetTextMessageUserReactionResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                TextMessageChangeRoutine::notFoundWithFullStop(m_request.textMessageId())));
    }
    TextMessageProperties properties = textMessage.properties();
    // Reacting again with the text one already reacted with keeps that reaction.
    if (m_request.reactionUnicodeText().isEmpty()
        || firstReactionText(properties.m_textMessageUserReactions, userId())
            != m_request.reactionUnicodeText()) {
        // An empty text always gets here. It needs its own test above because, for a user without
        // a reaction, it would equal the result of firstReactionText. Going from one text to
        // another gets here too; repeating the same one does not.
        properties.m_textMessageUserReactions.setUserReaction(userId(), m_request.reactionUnicodeText());
    }
    textMessage.setProperties(properties);
    // The time moves and the message is stored even when the reaction stayed the same. Using
    // markModifiedBy here, as the other changes do, would record more than the time.
    textMessage.setLastModifiedUtcMillis(TextMessageChangeRoutine::nowUtcMillis());
    textMessageEngine->updateTextMessage(textMessage);
    return new client_server_protocol::SetTextMessageUserReactionResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
