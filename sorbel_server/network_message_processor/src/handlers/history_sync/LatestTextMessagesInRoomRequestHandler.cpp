#include "handlers/history_sync/LatestTextMessagesInRoomRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "tasks/FirstSliceAdmission.h"
#include "text_message/sync/LatestTextMessagesInRoomResponse.h"

#include <QSharedPointer>

#include <algorithm>
#include <limits>
#include <memory>

namespace network_message_processor_impl {

namespace {

using LatestResponse = client_server_protocol::LatestTextMessagesInRoomResponse;

std::unique_ptr<LatestResponse> latestResponseOf(
    const LatestTextMessagesInRoomRequestHandler::RequestType &request,
    const QList<TextMessagesWithAttachmentsPage::Candidate> &newestFirst)
{
    TextMessagesWithAttachmentsPage page;
    page.offerAll(newestFirst);
    return std::make_unique<LatestResponse>(
        request.requestId(), request.roomId(), page.textMessages(), page.attachments());
}

} // namespace

LatestTextMessagesInRoomRequestHandler::LatestTextMessagesInRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void LatestTextMessagesInRoomRequestHandler::startAndDeleteLater()
{
    if (!takesEncodedResponse()) {
        TextMessagesWithAttachmentsPage::Reading reading;
        readNewest(std::numeric_limits<qint64>::max(),
            TextMessageResponseBudget::clampedLimit(m_request.maxTextMessagesLimit()),
            std::numeric_limits<qint64>::max(), &reading);
        finalize(latestResponseOf(m_request, reading.takeCandidates()).release());
        return;
    }
    // For a frame connection the page is read in slices and built and encoded on the pool.
    buildEncodedAnswerOnPool([this](PageSlice slice) { return readSlice(slice); },
        [this]() -> EncodedAnswerBuild {
            return [request = m_request, newestFirst = m_reading.takeCandidates()] {
                const std::unique_ptr<LatestResponse> response = latestResponseOf(request, newestFirst);
                // In the response's place once it is encoded: its type and request id, no messages.
                return TcpOutgoingMessage::encode(*response,
                    QSharedPointer<const client_server_protocol::NetworkMessage>(new LatestResponse(
                        request.requestId(), request.roomId(), TextMessageSet(), AttachmentSet())));
            };
        });
}

PageReadProgress LatestTextMessagesInRoomRequestHandler::readSlice(PageSlice slice)
{
    const int limit = TextMessageResponseBudget::clampedLimit(m_request.maxTextMessagesLimit());
    const int remaining = int(limit - m_readCount);
    if (remaining <= 0 || m_reading.isFull()) {
        return PageReadProgress::Done;
    }
    ++m_readSliceCount;
    if (slice == PageSlice::BeforeASlot) {
        // Each message is admitted by its stored size before it is read: the slice stops before
        // one that would take it past a small page, and the page then goes on past it.
        FirstSliceAdmission admission;
        readNewest(m_readBelowTextMessageId, FirstSliceAdmission::headLimit(remaining),
            std::numeric_limits<qint64>::max(), &m_reading,
            [&](qint64, qint64 textBytes) { return admission.admit(textBytes); });
        return admission.isStopped() && !m_reading.isFull() && m_readCount < limit
            ? PageReadProgress::MoreToRead
            : PageReadProgress::Done;
    }
    const int sliceLimit = std::min(remaining, PageBuildSlots::SliceRows);
    const qint64 sliceByteBound = PageBuildSlots::SliceBytes;
    const auto [sliceRows, sliceUnits]
        = readNewest(m_readBelowTextMessageId, sliceLimit, sliceByteBound, &m_reading);
    // A slice that got fewer rows than it asked for, and was not ended by its own bound, has come
    // to the oldest message above the id.
    const bool isRoomEnded = sliceRows < sliceLimit && sliceUnits < sliceByteBound;
    if (m_reading.isFull() || isRoomEnded || m_readCount >= limit) {
        return PageReadProgress::Done;
    }
    return PageReadProgress::MoreToRead;
}

std::pair<int, qint64> LatestTextMessagesInRoomRequestHandler::readNewest(qint64 belowTextMessageId,
    int limit, qint64 sliceByteBound, TextMessagesWithAttachmentsPage::Reading *reading,
    const TextMessageAdmission &admit)
{
    // From the newest down, so that what does not fit the frame is the oldest; no more than the
    // page can take, and one. A slice also ends once its texts reach the bytes given.
    int rows = 0;
    qint64 units = 0;
    if (limit <= 0) {
        return {rows, units};
    }
    Engine *engine = server()->engine();
    const auto visitMessage = [&](const TextMessage &textMessage) {
        ++m_readCount;
        ++rows;
        units += textMessage.text().size();
        m_readBelowTextMessageId = textMessage.textMessageId();
        reading->append(TextMessagesWithAttachmentsPage::Candidate {textMessage,
            engine->attachmentEngine()->attachmentsByTextMessageId(textMessage.textMessageId())});
        return !reading->isFull() && units < sliceByteBound;
    };
    if (admit) {
        engine->textMessageEngine()->visitAdmittedTextMessagesNewerThan(m_request.roomId(),
            m_request.greaterThanTextMessageId(), belowTextMessageId, limit, admit, visitMessage);
    } else {
        engine->textMessageEngine()->visitTextMessagesNewerThan(m_request.roomId(),
            m_request.greaterThanTextMessageId(), belowTextMessageId, limit, visitMessage);
    }
    return {rows, units};
}

} // namespace network_message_processor_impl
