#include "handlers/history_sync/LatestTextMessagesInRoomRequestHandler.h"

#include "AttachmentEngine.h"
#include "AttachmentSet.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "TextMessageSet.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "text_message/sync/LatestTextMessagesInRoomResponse.h"

namespace network_message_processor_impl {

LatestTextMessagesInRoomRequestHandler::LatestTextMessagesInRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void LatestTextMessagesInRoomRequestHandler::startAndDeleteLater()
{
    Engine *engine = server()->engine();
    const TextMessageSet newest = engine->textMessageEngine()->textMessagesNewerThan(m_request.roomId(),
        m_request.greaterThanTextMessageId(),
        TextMessageResponseBudget::clampedLimit(m_request.maxTextMessagesLimit()));
    // From the newest down, so that what does not fit the frame is the oldest.
    TextMessageSet textMessages;
    AttachmentSet attachments;
    TextMessageResponseBudget budget;
    for (qsizetype i = newest.size() - 1; i >= 0; --i) {
        const TextMessage &textMessage = newest.at(i);
        const AttachmentSet ofMessage
            = engine->attachmentEngine()->attachmentsByTextMessageId(textMessage.textMessageId());
        if (!budget.tryAdd(textMessage, ofMessage))
            break;
        textMessages.insert(textMessage);
        attachments.insertAll(ofMessage);
    }
    finalize(new client_server_protocol::LatestTextMessagesInRoomResponse(
        m_request.requestId(), m_request.roomId(), textMessages, attachments));
}

} // namespace network_message_processor_impl
