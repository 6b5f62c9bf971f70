#include "handlers/history_sync/TextMessagesInRoomRequestHandler.h"

#include "AttachmentEngine.h"
#include "AttachmentSet.h"
#include "DiscussionChart.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "TextMessageSet.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"

#include <QMap>

namespace network_message_processor_impl {

TextMessagesInRoomRequestHandler::TextMessagesInRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void TextMessagesInRoomRequestHandler::startAndDeleteLater()
{
    Engine *engine = server()->engine();
    TextMessageEngine *textMessageEngine = engine->textMessageEngine();
    const int limit = TextMessageResponseBudget::clampedLimit(m_request.maxTextMessagesLimit());
    const bool isAfter
        = m_request.direction() == client_server_protocol::TextMessagesInRoomRequest::Direction::Next;
    const TextMessageSet window = isAfter
        ? textMessageEngine->discussionTextMessagesAfter(
            m_request.roomId(), m_request.parentTextMessageId(), m_request.boundaryTextMessageId(), limit)
        : textMessageEngine->discussionTextMessagesBefore(
            m_request.roomId(), m_request.parentTextMessageId(), m_request.boundaryTextMessageId(), limit);

    // Nearest to the boundary first, so that what does not fit the frame is the farthest.
    const DiscussionChart chart = textMessageEngine->discussionChartByRoomId(m_request.roomId());
    TextMessageSet textMessages;
    AttachmentSet attachments;
    QMap<qint64, qint32> commentCountByMessageId;
    TextMessageResponseBudget budget;
    for (qsizetype n = 0; n < window.size(); ++n) {
        const TextMessage &textMessage = window.at(isAfter ? n : window.size() - 1 - n);
        const AttachmentSet ofMessage
            = engine->attachmentEngine()->attachmentsByTextMessageId(textMessage.textMessageId());
        if (!budget.tryAdd(textMessage, ofMessage))
            break;
        textMessages.insert(textMessage);
        attachments.insertAll(ofMessage);
        commentCountByMessageId.insert(textMessage.textMessageId(),
            qint32(
                chart.discussionTextMessageIdsByTopLevelTextMessageId(textMessage.textMessageId()).size()));
    }
    finalize(new client_server_protocol::TextMessagesInRoomResponse(m_request.requestId(), m_request.roomId(),
        m_request.parentTextMessageId(), textMessages, attachments, commentCountByMessageId));
}

} // namespace network_message_processor_impl
