/*
 * Loads the message, swaps the assignee list in a local copy of its properties, stamps the
 * modification and gives the message back to the engine. An id without a message is answered with
 * an error before anything is changed.
 */
#include "handlers/text_message/SetIssueAssigneesRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "core/ResponseError.h"
#include "handlers/text_message/TextMessageChangeRoutine.h"

namespace network_message_processor_impl {

SetIssueAssigneesRequestHandler::SetIssueAssigneesRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetIssueAssigneesRequestHandler::handle()
{
    TextMessageEngine *textMessageEngine = server()->engine()->textMessageEngine();
    TextMessage textMessage = textMessageEngine->textMessageByTextMessageId(m_request.textMessageId());
    if (textMessage.isNull()) {
        return new client_server_protocol::SetIssueAssigneesResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                TextMessageChangeRoutine::notFoundWithFullStop(m_request.textMessageId())));
    }
    const qint64 nowUtcMillis = TextMessageChangeRoutine::nowUtcMillis();
    // Starting from the stored properties keeps everything else they hold; fresh ones would wipe
    // it.
    TextMessageProperties properties = textMessage.properties();
    properties.m_issueAssignees
        = QList<qint64>(m_request.issueAssigneesUserIds().begin(), m_request.issueAssigneesUserIds().end());
    // The properties are a local copy, so the new list reaches the message only through this call.
    textMessage.setProperties(properties);
    TextMessageChangeRoutine::markModifiedBy(&textMessage, userId(), nowUtcMillis);
    // The update comes last so that it carries both the new list and the modification mark.
    textMessageEngine->updateTextMessage(textMessage);
    return new client_server_protocol::SetIssueAssigneesResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
