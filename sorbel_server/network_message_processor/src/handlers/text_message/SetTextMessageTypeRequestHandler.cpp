/*
 * Loads the message, sets its new type, fills in the properties that an issue or a meeting starts
 * with, stamps the modification and has the engine store it. Other types leave the properties as
 * they were.
 */
#include "handlers/text_message/SetTextMessageTypeRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "core/ResponseError.h"
#include "handlers/text_message/TextMessageChangeRoutine.h"

namespace network_message_processor_impl {

SetTextMessageTypeRequestHandler::SetTextMessageTypeRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetTextMessageTypeRequestHandler::handle()
{
    TextMessageEngine *textMessageEngine = server()->engine()->textMessageEngine();
    TextMessage textMessage = textMessageEngine->textMessageByTextMessageId(m_request.textMessageId());
    if (textMessage.isNull()) {
        return new client_server_protocol::SetTextMessageTypeResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                TextMessageChangeRoutine::notFoundWithoutFullStop(m_request.textMessageId())));
    }
    // One clock reading serves both the meeting's start and the modification mark, so the two
    // agree. At 1700000000000 a new meeting lasts until 1700001800000.
    const qint64 nowUtcMillis = TextMessageChangeRoutine::nowUtcMillis();
    TextMessageProperties properties = textMessage.properties();
    textMessage.setTextMessageType(m_request.textMessageType());
    // The former type is not compared: setting Issue on a message that is already one, with
    // assignees 3 and 5, leaves the requester as the only assignee.
    if (m_request.textMessageType() == TextMessageType::Issue)
        properties.m_issueAssignees = QList<qint64> {userId()};
    else if (m_request.textMessageType() == TextMessageType::Meeting)
        properties.m_dateTimeDuration = DateTimeDuration(nowUtcMillis, MeetingDurationMillis);
    textMessage.setProperties(properties);
    TextMessageChangeRoutine::markModifiedBy(&textMessage, userId(), nowUtcMillis);
    textMessageEngine->updateTextMessage(textMessage);
    return new client_server_protocol::SetTextMessageTypeResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
