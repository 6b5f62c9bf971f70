/*
 * Applies an edit to a message: it fetches the message by the requested id, overwrites type,
 * markup and text on a local object, merges chosen properties into the stored ones and has
 * TextMessageChangeRoutine mark the result as modified. The engine gets the finished message in a
 * single update at the end. An unknown id is answered with an error before anything is changed.
 */
#include "handlers/text_message/UpdateTextMessageRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "core/ResponseError.h"
#include "handlers/text_message/TextMessageChangeRoutine.h"
#include "text_message/update/UpdateTextMessageResponse.h"

namespace network_message_processor_impl {

UpdateTextMessageRequestHandler::UpdateTextMessageRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *UpdateTextMessageRequestHandler::handle()
{
    TextMessageEngine *textMessageEngine = server()->engine()->textMessageEngine();
    TextMessage textMessage = textMessageEngine->textMessageByTextMessageId(m_request.textMessageId());
    if (textMessage.isNull()) {
        return new client_server_protocol::UpdateTextMessageResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                TextMessageChangeRoutine::notFoundWithFullStop(m_request.textMessageId())));
    }
    // Read once, so the edit time, the modification time and the editor's read time are equal.
    const qint64 nowUtcMillis = TextMessageChangeRoutine::nowUtcMillis();
    textMessage.setTextMessageType(m_request.textMessageType());
    textMessage.setTextMarkupType(m_request.textMarkupType());
    textMessage.setText(m_request.text());

    // Only these properties come from the client; its read times, reactions and edit time
    // are ignored.
    const TextMessageProperties requested = TextMessageProperties::fromByteArray(m_request.properties());
    // Starting from the stored properties keeps whatever is not assigned below.
    TextMessageProperties properties = textMessage.properties();
    properties.m_lastEditedUtcMillis = nowUtcMillis;
    properties.m_dateTimeDuration = requested.m_dateTimeDuration;
    properties.m_issueType = requested.m_issueType;
    properties.m_issueStatus = requested.m_issueStatus;
    properties.m_issueAssignees = requested.m_issueAssignees;
    properties.m_priority = requested.m_priority;
    properties.m_repliedToTextMessageId = requested.m_repliedToTextMessageId;
    textMessage.setProperties(properties);

    // Has to follow setProperties above: the local copy still holds the old read timestamps and,
    // set afterwards, would bring them back.
    TextMessageChangeRoutine::markModifiedBy(&textMessage, userId(), nowUtcMillis);
    textMessageEngine->updateTextMessage(textMessage);
    return new client_server_protocol::UpdateTextMessageResponse(
        m_request.requestId(), textMessage.textMessageId());
}

} // namespace network_message_processor_impl
