/*
 * Loads the message, changes the status in a local copy of its properties, writes them back,
 * stamps the modification and has the engine store the result. When the id has no message, the
 * answer is an error and the engine is not asked to update.
 */
#include "handlers/text_message/SetIssueStatusRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "core/ResponseError.h"
#include "handlers/text_message/TextMessageChangeRoutine.h"

namespace network_message_processor_impl {

SetIssueStatusRequestHandler::SetIssueStatusRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetIssueStatusRequestHandler::handle()
{
    TextMessageEngine *textMessageEngine = server()->engine()->textMessageEngine();
    TextMessage textMessage = textMessageEngine->textMessageByTextMessageId(m_request.textMessageId());
    if (textMessage.isNull()) {
        return new client_server_protocol::SetIssueStatusResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                TextMessageChangeRoutine::notFoundWithoutFullStop(m_request.textMessageId())));
    }
    const qint64 nowUtcMillis = TextMessageChangeRoutine::nowUtcMillis();
    TextMessageProperties properties = textMessage.properties();
    properties.m_issueStatus = m_request.issueStatus();
    // Without this step the message would be stored with its former status, as only the local copy
    // was changed.
    textMessage.setProperties(properties);
    TextMessageChangeRoutine::markModifiedBy(&textMessage, userId(), nowUtcMillis);
    textMessageEngine->updateTextMessage(textMessage);
    return new client_server_protocol::SetIssueStatusResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
