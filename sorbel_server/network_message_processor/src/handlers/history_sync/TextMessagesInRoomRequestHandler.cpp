#include "handlers/history_sync/TextMessagesInRoomRequestHandler.h"

#include "AttachmentEngine.h"
#include "AttachmentSet.h"
#include "DiscussionChart.h"
#include "DiscussionWindowDirection.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "TextMessageSet.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"

#include <QList>
#include <QMap>

namespace network_message_processor_impl {

TextMessagesInRoomRequestHandler::TextMessagesInRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void TextMessagesInRoomRequestHandler::startAndDeleteLater()
{
    Engine *engine = server()->engine();
    AttachmentEngine *attachmentEngine = engine->attachmentEngine();
    const int limit = TextMessageResponseBudget::clampedLimit(m_request.maxTextMessagesLimit());
    const DiscussionWindowDirection direction
        = m_request.direction() == client_server_protocol::TextMessagesInRoomRequest::Direction::Next
        ? DiscussionWindowDirection::After
        : DiscussionWindowDirection::Before;
    const DiscussionChart chart = engine->textMessageEngine()->discussionChartByRoomId(m_request.roomId());
    QList<TextMessage> textMessages;
    AttachmentSet attachments;
    QMap<qint64, qint32> commentCountByMessageId;
    TextMessageResponseBudget budget;
    budget.setTextUnitBound(m_textUnitBound);
    // Nearest to the boundary first, so that what does not fit is the farthest. Reading ends at the
    // first message turned away, or as soon as the texts' bound leaves room for no further message
    // (a first message filling it on its own included): past what is taken at most one message is
    // read, whatever its size.
    const auto take = [&](const TextMessage &textMessage) {
        ++m_readCount;
        const AttachmentSet ofMessage
            = attachmentEngine->attachmentsByTextMessageId(textMessage.textMessageId());
        if (!budget.tryAdd(textMessage, ofMessage))
            return false;
        textMessages.append(textMessage);
        attachments.insertAll(ofMessage);
        commentCountByMessageId.insert(textMessage.textMessageId(),
            qint32(
                chart.discussionTextMessageIdsByTopLevelTextMessageId(textMessage.textMessageId()).size()));
        return !budget.isTextBoundReached();
    };
    if (limit > 0) {
        engine->textMessageEngine()->visitDiscussionTextMessages(m_request.roomId(),
            m_request.parentTextMessageId(), m_request.boundaryTextMessageId(), direction, limit, take);
    }
    finalize(new client_server_protocol::TextMessagesInRoomResponse(m_request.requestId(), m_request.roomId(),
        m_request.parentTextMessageId(), TextMessageSet(textMessages), attachments, commentCountByMessageId));
}

} // namespace network_message_processor_impl
