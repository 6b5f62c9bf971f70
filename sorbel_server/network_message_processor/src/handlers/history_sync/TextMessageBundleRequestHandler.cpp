/*
 * Both ways of answering drive readSlice, which walks the requested rooms in ascending id and
 * hands each room of the requester to readRoom. Where the walk stands is kept in members, while
 * the bounds of one slice live in a SliceState made anew for each call, so a slice may stop inside
 * a room and the next call picks up there. Messages gather in m_reading, whose budget spans the
 * whole bundle. Once reading is done, the candidates are moved out of it and the response is built
 * from them and the request alone.
 */
#include "handlers/history_sync/TextMessageBundleRequestHandler.h"

#include "AttachmentEngine.h"
#include "DiscussionChart.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationEngine.h"
#include "text_message/sync/TextMessageBundleResponse.h"

#include <QDebug>
#include <QSharedPointer>

#include <memory>
#include <utility>

namespace network_message_processor_impl {

namespace {

using BundleResponse = client_server_protocol::TextMessageBundleResponse;

// Works only on its arguments, so it can run on a pool thread as well as on the main one.
std::unique_ptr<BundleResponse> bundleResponseOf(const TextMessageBundleRequestHandler::RequestType &request,
    const QList<TextMessagesWithAttachmentsPage::Candidate> &candidates)
{
    TextMessagesWithAttachmentsPage page;
    page.offerAll(candidates);
    return std::make_unique<BundleResponse>(request.requestId(), page.textMessages(), page.attachments());
}

} // namespace

TextMessageBundleRequestHandler::TextMessageBundleRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void TextMessageBundleRequestHandler::startAndDeleteLater()
{
    if (!takesEncodedResponse()) {
        // Slices follow each other here without a return to the event loop, so the whole bundle is
        // read in this one call.
        while (readSlice(PageSlice::WithASlot) == PageReadProgress::MoreToRead) { }
        finalize(bundleResponseOf(m_request, std::exchange(m_reading.candidates, {})).release());
        return;
    }
    // For a frame connection the bundle is read in slices and built and encoded on the pool.
    buildEncodedAnswerOnPool([this](PageSlice slice) { return readSlice(slice); },
        [this]() -> EncodedAnswerBuild {
            // The closure owns the request and the candidates and does not capture the handler, so
            // the pool thread shares no member with the main thread.
            return [request = m_request, candidates = std::exchange(m_reading.candidates, {})] {
                const std::unique_ptr<BundleResponse> response = bundleResponseOf(request, candidates);
                // In the response's place once it is encoded: its type and request id, no messages.
                return TcpOutgoingMessage::encode(*response,
                    QSharedPointer<const client_server_protocol::NetworkMessage>(
                        new BundleResponse(request.requestId(), TextMessageSet(), AttachmentSet())));
            };
        });
}

PageReadProgress TextMessageBundleRequestHandler::readSlice(PageSlice slice)
{
    // Only the first slice looks the rooms up, so a change of membership between slices does not
    // alter the bundle.
    if (!m_isStarted) {
        m_isStarted = true;
        m_ownRoomIds = server()->engine()->userToRoomRelationEngine()->roomIdsByUserId(userId());
    }
    ++m_readSliceCount;
    SliceState state;
    state.slice = slice;
    const QMap<qint64, qint64> &minIdByRoomId = m_request.roomIdToMinTextMessageIdMap();
    // The initial m_roomId is the smallest qint64, so the first slice starts at the first room.
    // With rooms 3, 7 and 9 and a stop inside 7, the next slice finds 7 again, still entered, and
    // keeps its m_nextTextMessageId.
    auto it = minIdByRoomId.lowerBound(m_roomId);
    while (it != minIdByRoomId.cend() && !m_reading.isFull()) {
        const qint64 roomId = it.key();
        m_roomId = roomId;
        if (!m_isRoomEntered) {
            if (!m_ownRoomIds.contains(roomId)) {
                qWarning() << "Attempt to retrieve TextMessage-s from not own room:" << roomId;
            } else {
                m_isRoomEntered = true;
                m_nextTextMessageId = it.value();
            }
        }
        if (m_isRoomEntered && readRoom(roomId, &state) == RoomRead::SliceEnded) {
            return PageReadProgress::MoreToRead;
        }
        // Without this reset the next room would skip its ownership check and start at the
        // previous room's id instead of its own minimum.
        m_isRoomEntered = false;
        ++it;
    }
    return PageReadProgress::Done;
}

TextMessageBundleRequestHandler::RoomRead TextMessageBundleRequestHandler::readRoom(
    qint64 roomId, SliceState *state)
{
    Engine *engine = server()->engine();
    // Fetched again by each slice; the local copy keeps the map referred to below alive during the
    // loop.
    const DiscussionChart chart = engine->textMessageEngine()->discussionChartByRoomId(roomId);
    const auto &createdById = chart.createdUtcMillisByTextMessageId();
    for (auto it = createdById.lowerBound(m_nextTextMessageId);
         it != createdById.cend() && !m_reading.isFull(); ++it) {
        const qint64 textMessageId = it.key();
        // Stored before the slice checks, so a slice that ends here leaves this unread message as
        // the next one's first: after reading 10 and 11 and stopping at 12, the next slice begins
        // with 12.
        m_nextTextMessageId = textMessageId;
        if (state->slice == PageSlice::BeforeASlot) {
            // Admitted by its stored size before it is read (a message the store lacks is looked
            // up all the same, and ends the room below).
            const qint64 textBytes = engine->textMessageEngine()->textMessageTextBytes(textMessageId);
            if (textBytes >= 0 && !state->admission.admit(textBytes)) {
                return RoomRead::SliceEnded;
            }
        } else if (state->rows >= PageBuildSlots::SliceRows || state->units >= PageBuildSlots::SliceBytes) {
            return RoomRead::SliceEnded;
        }
        const TextMessage textMessage
            = engine->textMessageEngine()->textMessageByTextMessageId(textMessageId);
        if (textMessage.isNull()) {
            qCritical() << "TextMessage not found by textMessageId=" + QString::number(textMessageId) + ".";
            return RoomRead::Ended;
        }
        // Counts reads, not messages taken: if five fit and the sixth is turned away, this is 6
        // while candidates holds 5.
        ++m_readCount;
        ++state->rows;
        state->units += textMessage.text().size();
        AttachmentSet attachments = engine->attachmentEngine()->attachmentsByTextMessageId(textMessageId);
        // Measured as the page will measure it (the page is then built from the same messages):
        // the first it turns away ends the bundle, and nothing after it is read.
        if (!m_reading.budget.tryAdd(textMessage, attachments)) {
            // Makes isFull true below the message limit too, which also ends the room loop in
            // readSlice.
            m_reading.isTurnedAway = true;
            return RoomRead::Ended;
        }
        m_reading.candidates.append(
            TextMessagesWithAttachmentsPage::Candidate {textMessage, std::move(attachments)});
    }
    return RoomRead::Ended;
}

} // namespace network_message_processor_impl
