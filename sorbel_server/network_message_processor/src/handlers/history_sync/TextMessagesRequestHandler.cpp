/*
 * Answers a request for messages by id in a single step: the number of ids decides between an
 * error and a store lookup made on behalf of the requesting user, and both outcomes carry the
 * request's id and leave through finalize.
 */
#include "handlers/history_sync/TextMessagesRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "core/ResponseError.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "text_message/sync/TextMessagesResponse.h"

namespace network_message_processor_impl {

TextMessagesRequestHandler::TextMessagesRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void TextMessagesRequestHandler::startAndDeleteLater()
{
    const qsizetype idCount = m_request.textMessageIds().size();
    // Checked before the store is touched; a list of exactly MaxIds still passes.
    if (idCount > TextMessageResponseBudget::MaxIds) {
        finalize(new client_server_protocol::TextMessagesResponse(m_request.requestId(),
            client_server_protocol::ResponseError(TextMessageResponseBudget::tooManyIdsText(idCount))));
        // Without this return the refused list would still be looked up and the request finalized
        // twice.
        return;
    }
    // The response leaves out, from the highest id down, what would not fit its frame.
    const TextMessageSet textMessages
        = server()->engine()->textMessageEngine()->textMessagesByTextMessageIdsAndUserId(
            m_request.textMessageIds(), userId());
    finalize(new client_server_protocol::TextMessagesResponse(m_request.requestId(), textMessages));
}

} // namespace network_message_processor_impl
