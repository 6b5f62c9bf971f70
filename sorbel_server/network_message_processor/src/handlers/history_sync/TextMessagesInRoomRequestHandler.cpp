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

TextMessageSet TextMessagesInRoomRequestHandler::readPiece(qint64 boundaryTextMessageId, int limit) const
{
    TextMessageEngine *textMessageEngine = server()->engine()->textMessageEngine();
    return m_request.direction() == client_server_protocol::TextMessagesInRoomRequest::Direction::Next
        ? textMessageEngine->discussionTextMessagesAfter(
            m_request.roomId(), m_request.parentTextMessageId(), boundaryTextMessageId, limit)
        : textMessageEngine->discussionTextMessagesBefore(
            m_request.roomId(), m_request.parentTextMessageId(), boundaryTextMessageId, limit);
}

void TextMessagesInRoomRequestHandler::startAndDeleteLater()
{
    Engine *engine = server()->engine();
    const int limit = TextMessageResponseBudget::clampedLimit(m_request.maxTextMessagesLimit());
    const bool isAfter
        = m_request.direction() == client_server_protocol::TextMessagesInRoomRequest::Direction::Next;
    const DiscussionChart chart = engine->textMessageEngine()->discussionChartByRoomId(m_request.roomId());
    TextMessageSet textMessages;
    AttachmentSet attachments;
    QMap<qint64, qint32> commentCountByMessageId;
    TextMessageResponseBudget budget;
    budget.setTextUnitBound(m_textUnitBound);
    // Without a bound on the texts the window is read in one piece. With one, the pieces grow
    // as 1, 1, 2, 4, ...: what is read beyond the page is at most as much as the page holds.
    const bool isReadInPieces = m_textUnitBound >= 0;
    qint64 boundary = m_request.boundaryTextMessageId();
    int read = 0;
    bool isFull = false;
    // A message that fills the texts' bound on its own ends the reading at once.
    while (read < limit && !isFull && !budget.isTextBoundReached()) {
        const int asked = isReadInPieces ? qMin(qMax(read, 1), limit - read) : limit;
        const TextMessageSet piece = readPiece(boundary, asked);
        m_readCount += piece.size();
        // Nearest to the boundary first, so that what does not fit is the farthest.
        for (qsizetype n = 0; n < piece.size(); ++n) {
            const TextMessage &textMessage = piece.at(isAfter ? n : piece.size() - 1 - n);
            const AttachmentSet ofMessage
                = engine->attachmentEngine()->attachmentsByTextMessageId(textMessage.textMessageId());
            if (!budget.tryAdd(textMessage, ofMessage)) {
                isFull = true;
                break;
            }
            textMessages.insert(textMessage);
            attachments.insertAll(ofMessage);
            commentCountByMessageId.insert(textMessage.textMessageId(),
                qint32(chart.discussionTextMessageIdsByTopLevelTextMessageId(textMessage.textMessageId())
                           .size()));
        }
        if (piece.size() < asked)
            break;
        read += int(piece.size());
        boundary = (isAfter ? piece.at(piece.size() - 1) : piece.at(0)).textMessageId();
    }
    finalize(new client_server_protocol::TextMessagesInRoomResponse(m_request.requestId(), m_request.roomId(),
        m_request.parentTextMessageId(), textMessages, attachments, commentCountByMessageId));
}

} // namespace network_message_processor_impl
