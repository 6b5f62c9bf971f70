/*
 * Turns a create request into one engine call and decides afterwards whether the message really
 * exists. While the call runs, a temporary listener on the engine's events collects the messages
 * announced as created. The returned id must be among them and must also be readable from the
 * engine. Before the call, the reactions in the client's properties are cut down to the
 * requester's own.
 */
#include "handlers/text_message/CreateTextMessageRequestHandler.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "TextMessagesCreatedEngineEvent.h"
#include "core/ResponseError.h"
#include "text_message/create/CreateTextMessageResponse.h"

#include <QObject>

namespace network_message_processor_impl {

CreateTextMessageRequestHandler::CreateTextMessageRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *CreateTextMessageRequestHandler::handle()
{
    Engine *engine = server()->engine();
    // The engine draws an id also for a message it refuses to store (and then announces
    // nothing): only a message announced as created and readable afterwards counts.
    TextMessageSet announced;
    // The lambda fills a local set by reference, so the connection must be cut before this method
    // returns. An event that came only after the create call would be missed, and the message
    // would be answered as an error.
    const QMetaObject::Connection connection
        = QObject::connect(engine, &Engine::engineEvent, this, [&announced](const EngineEvent &event) {
              if (const auto *created = dynamic_cast<const TextMessagesCreatedEngineEvent *>(&event)) {
                  // Everything announced is kept, because the new message's id is not known until
                  // the call returns.
                  for (const TextMessage &textMessage : created->textMessages())
                      announced.insert(textMessage);
              }
          });
    TextMessageProperties properties = TextMessageProperties::fromByteArray(m_request.properties());
    properties.m_textMessageUserReactions = ownReactionOnly(properties.m_textMessageUserReactions);
    TextMessageEngine *textMessageEngine = engine->textMessageEngine();
    const qint64 textMessageId
        = textMessageEngine->createTextMessage(userId(), m_request.roomId(), m_request.parentTextMessageId(),
            m_request.textMessageType(), m_request.textMarkupType(), m_request.text(), properties);
    QObject::disconnect(connection);
    // If the engine returns id 57 but announced nothing, the first lookup is null and the error is
    // answered without the second.
    if (announced.textMessageByTextMessageId(textMessageId).isNull()
        || textMessageEngine->textMessageByTextMessageId(textMessageId).isNull()) {
        return new client_server_protocol::CreateTextMessageResponse(m_request.requestId(),
            client_server_protocol::ResponseError(QStringLiteral("Cannot create text message in database.")));
    }
    return new client_server_protocol::CreateTextMessageResponse(m_request.requestId(), textMessageId);
}

TextMessageUserReactions CreateTextMessageRequestHandler::ownReactionOnly(
    const TextMessageUserReactions &fromClient) const
{
    // The client speaks only for its own user: reactions in other users' names are dropped.
    TextMessageUserReactions own;
    for (const TextMessageUserReactions::ReactionGroup &group : fromClient.reactionGroups()) {
        for (const TextMessageUserReaction &reaction : group) {
            if (reaction.userId() == userId()) {
                // The first match wins; further reactions of the same user, in this or a later
                // group, are ignored.
                own.setUserReaction(userId(), reaction.reactionUnicodeText());
                return own;
            }
        }
    }
    return own;
}

} // namespace network_message_processor_impl
