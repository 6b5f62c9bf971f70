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
#include "tasks/FirstSliceAdmission.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace network_message_processor_impl {

TextMessagesInRoomRequestHandler::TextMessagesInRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void TextMessagesInRoomRequestHandler::startAndDeleteLater()
{
    const int limit = TextMessageResponseBudget::clampedLimit(m_request.maxTextMessagesLimit());
    if (!takesEncodedResponse()) {
        // Built here. Reading ends at the first message turned away, or as soon as the texts'
        // bound leaves room for no further message (a first message filling it on its own
        // included): past what is taken at most one message is read, whatever its size.
        TextMessagesInRoomPage page(m_textUnitBound);
        visitWindow(m_request.boundaryTextMessageId(), limit,
            [&](const TextMessagesInRoomPage::Candidate &candidate) { return page.offer(candidate); });
        finalize(page.createResponse(m_request).release());
        return;
    }
    // For a frame connection the page is measured, built and encoded on the pool. What is read
    // for it are copies of the store's messages, and no more of them than the page can take, and
    // one: reading ends once the least bytes of those read pass the budget.
    m_readBoundaryTextMessageId = m_request.boundaryTextMessageId();
    buildEncodedAnswerOnPool([this](PageSlice slice) { return readSlice(slice); },
        [this]() -> EncodedAnswerBuild {
            return [request = m_request, candidates = std::exchange(m_candidates, {})] {
                return TextMessagesInRoomPage::encode(request, candidates);
            };
        });
}

PageReadProgress TextMessagesInRoomRequestHandler::readSlice(PageSlice slice)
{
    const int limit = TextMessageResponseBudget::clampedLimit(m_request.maxTextMessagesLimit());
    const int remaining = int(limit - m_candidates.size());
    if (remaining <= 0) {
        return PageReadProgress::Done;
    }
    ++m_readSliceCount;
    bool isPageFull = false;
    int sliceRows = 0;
    qint64 sliceBytes = 0;
    const auto take = [&](const TextMessagesInRoomPage::Candidate &candidate) {
        m_candidates.append(candidate);
        m_readBoundaryTextMessageId = candidate.textMessage.textMessageId();
        const qint64 bytes = TextMessagesInRoomPage::leastBytesOf(candidate.textMessage);
        m_candidatesLeastBytes += bytes;
        sliceBytes += bytes;
        ++sliceRows;
        isPageFull = TextMessagesInRoomPage::isBudgetPassedBy(m_candidatesLeastBytes);
        return !isPageFull;
    };
    if (slice == PageSlice::BeforeASlot) {
        // Each message is admitted by its stored size before it is read: the slice stops before
        // one that would take it past a small page, and the window then goes on past it.
        FirstSliceAdmission admission;
        visitWindow(m_readBoundaryTextMessageId, FirstSliceAdmission::headLimit(remaining), take,
            [&](qint64, qint64 textBytes) { return admission.admit(textBytes); });
        return admission.isStopped() && !isPageFull && m_candidates.size() < limit
            ? PageReadProgress::MoreToRead
            : PageReadProgress::Done;
    }
    const int sliceLimit = std::min(remaining, PageBuildSlots::SliceRows);
    visitWindow(
        m_readBoundaryTextMessageId, sliceLimit, [&](const TextMessagesInRoomPage::Candidate &candidate) {
            return take(candidate) && sliceBytes < PageBuildSlots::SliceBytes;
        });
    // A slice that got fewer rows than it asked for, and was not stopped by its own bound, has
    // come to the window's end.
    const bool isWindowEnded = sliceRows < sliceLimit && sliceBytes < PageBuildSlots::SliceBytes;
    if (isPageFull || isWindowEnded || m_candidates.size() >= limit) {
        return PageReadProgress::Done;
    }
    return PageReadProgress::MoreToRead;
}

void TextMessagesInRoomRequestHandler::visitWindow(qint64 boundaryTextMessageId, int limit,
    const std::function<bool(const TextMessagesInRoomPage::Candidate &)> &visitor,
    const TextMessageAdmission &admit)
{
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
    const auto visitMessage = [&](const TextMessage &textMessage) {
        ++m_readCount;
        const qint64 id = textMessage.textMessageId();
        return visitor(
            TextMessagesInRoomPage::Candidate {textMessage, attachmentEngine->attachmentsByTextMessageId(id),
                qint32(chart.discussionTextMessageIdsByTopLevelTextMessageId(id).size())});
    };
    // Nearest to the boundary first, so that what does not fit is the farthest.
    if (admit) {
        engine->textMessageEngine()->visitAdmittedDiscussionTextMessages(m_request.roomId(),
            m_request.parentTextMessageId(), boundaryTextMessageId, direction, limit, admit, visitMessage);
    } else {
        engine->textMessageEngine()->visitDiscussionTextMessages(m_request.roomId(),
            m_request.parentTextMessageId(), boundaryTextMessageId, direction, limit, visitMessage);
    }
}

} // namespace network_message_processor_impl
