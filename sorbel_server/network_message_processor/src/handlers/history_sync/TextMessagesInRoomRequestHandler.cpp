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
#include "handlers/history_sync/TextMessagesInRoomPage.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"

#include <QList>

namespace network_message_processor_impl {

TextMessagesInRoomRequestHandler::TextMessagesInRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void TextMessagesInRoomRequestHandler::startAndDeleteLater()
{
    if (!takesEncodedResponse()) {
        // Built here. Reading ends at the first message turned away, or as soon as the texts'
        // bound leaves room for no further message (a first message filling it on its own
        // included): past what is taken at most one message is read, whatever its size.
        TextMessagesInRoomPage page(m_textUnitBound);
        visitWindow(
            [&](const TextMessagesInRoomPage::Candidate &candidate) { return page.offer(candidate); });
        finalize(page.createResponse(m_request).release());
        return;
    }
    // For a frame connection the page is measured, built and encoded on the pool. What is read
    // for it are copies of the store's messages, and no more of them than the page can take, and
    // one: reading ends once the least bytes of those read pass the budget.
    buildEncodedAnswerOnPool([this]() -> EncodedAnswerBuild {
        QList<TextMessagesInRoomPage::Candidate> candidates;
        qint64 leastBytes = 0;
        visitWindow([&](const TextMessagesInRoomPage::Candidate &candidate) {
            candidates.append(candidate);
            leastBytes += TextMessagesInRoomPage::leastBytesOf(candidate.textMessage);
            return !TextMessagesInRoomPage::isBudgetPassedBy(leastBytes);
        });
        return [request = m_request, candidates = std::move(candidates)] {
            return TextMessagesInRoomPage::encode(request, candidates);
        };
    });
}

void TextMessagesInRoomRequestHandler::visitWindow(
    const std::function<bool(const TextMessagesInRoomPage::Candidate &)> &visitor)
{
    const int limit = TextMessageResponseBudget::clampedLimit(m_request.maxTextMessagesLimit());
    if (limit <= 0) {
        return;
    }
    Engine *engine = server()->engine();
    AttachmentEngine *attachmentEngine = engine->attachmentEngine();
    const DiscussionWindowDirection direction
        = m_request.direction() == client_server_protocol::TextMessagesInRoomRequest::Direction::Next
        ? DiscussionWindowDirection::After
        : DiscussionWindowDirection::Before;
    const DiscussionChart chart = engine->textMessageEngine()->discussionChartByRoomId(m_request.roomId());
    // Nearest to the boundary first, so that what does not fit is the farthest.
    engine->textMessageEngine()->visitDiscussionTextMessages(m_request.roomId(),
        m_request.parentTextMessageId(), m_request.boundaryTextMessageId(), direction, limit,
        [&](const TextMessage &textMessage) {
            ++m_readCount;
            const qint64 id = textMessage.textMessageId();
            return visitor(TextMessagesInRoomPage::Candidate {textMessage,
                attachmentEngine->attachmentsByTextMessageId(id),
                qint32(chart.discussionTextMessageIdsByTopLevelTextMessageId(id).size())});
        });
}

} // namespace network_message_processor_impl
