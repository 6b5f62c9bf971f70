#include "handlers/history_sync/TextMessagesInRoomRequestHandler.h"

#include "AttachmentEngine.h"
#include "AttachmentSet.h"
#include "DiscussionChart.h"
#include "DiscussionWindowDirection.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TextMessageEngine.h"
#include "TextMessageSet.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "handlers/history_sync/TextMessagesInRoomPage.h"
#include "tasks/CreateTextMessagesInRoomPageTask.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"

#include <QList>
#include <QThreadPool>

#include <functional>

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
    const auto candidateOf = [&](const TextMessage &textMessage) {
        ++m_readCount;
        const qint64 id = textMessage.textMessageId();
        return TextMessagesInRoomPage::Candidate {textMessage,
            attachmentEngine->attachmentsByTextMessageId(id),
            qint32(chart.discussionTextMessageIdsByTopLevelTextMessageId(id).size())};
    };
    // Nearest to the boundary first, so that what does not fit is the farthest.
    const auto visit = [&](const std::function<bool(const TextMessage &)> &visitor) {
        if (limit > 0) {
            engine->textMessageEngine()->visitDiscussionTextMessages(m_request.roomId(),
                m_request.parentTextMessageId(), m_request.boundaryTextMessageId(), direction, limit,
                visitor);
        }
    };
    if (!takesEncodedResponse()) {
        // Built here. Reading ends at the first message turned away, or as soon as the texts'
        // bound leaves room for no further message (a first message filling it on its own
        // included): past what is taken at most one message is read, whatever its size.
        TextMessagesInRoomPage page(m_textUnitBound);
        visit([&](const TextMessage &textMessage) { return page.offer(candidateOf(textMessage)); });
        finalize(page.createResponse(m_request).release());
        return;
    }
    // For a frame connection the page is measured, built and encoded on the pool; it counts in
    // the output ledger from here until it has been sent. What is read here are shared copies
    // of the store's messages, and no more of them than the page can take, and one: reading
    // ends once the least bytes of those read pass the budget.
    if (TcpConnection *tcpConnection = connection()) {
        m_answerBuild = tcpConnection->startAnswerBuild();
    }
    QList<TextMessagesInRoomPage::Candidate> candidates;
    qint64 leastBytes = 0;
    visit([&](const TextMessage &textMessage) {
        candidates.append(candidateOf(textMessage));
        leastBytes += TextMessagesInRoomPage::leastBytesOf(textMessage);
        return !TextMessagesInRoomPage::isBudgetPassedBy(leastBytes);
    });
    auto *task = new CreateTextMessagesInRoomPageTask(m_request, std::move(candidates));
    // Emitted on a pool thread: queued to this handler's (the main) thread. The page is sent
    // before the build's reservation ends, so that one of them always counts.
    connect(
        task, &CreateTextMessagesInRoomPageTask::done, this, [this](const TcpOutgoingMessagePointer &page) {
            finalizeEncoded(page);
            m_answerBuild.reset();
        });
    QThreadPool::globalInstance()->start(task, 0);
}

} // namespace network_message_processor_impl
