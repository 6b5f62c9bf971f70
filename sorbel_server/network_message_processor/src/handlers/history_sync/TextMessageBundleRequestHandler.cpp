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
        finalize(bundleResponseOf(m_request, readBundle()).release());
        return;
    }
    // For a frame connection the bundle is built and encoded on the pool.
    buildEncodedAnswerOnPool([this]() -> EncodedAnswerBuild {
        return [request = m_request, candidates = readBundle()] {
            const std::unique_ptr<BundleResponse> response = bundleResponseOf(request, candidates);
            // In the response's place once it is encoded: its type and request id, no messages.
            return TcpOutgoingMessage::encode(*response,
                QSharedPointer<const client_server_protocol::NetworkMessage>(
                    new BundleResponse(request.requestId(), TextMessageSet(), AttachmentSet())));
        };
    });
}

QList<TextMessagesWithAttachmentsPage::Candidate> TextMessageBundleRequestHandler::readBundle() const
{
    const FlatSet<qint64> ownRoomIds
        = server()->engine()->userToRoomRelationEngine()->roomIdsByUserId(userId());
    Reading reading;
    const QMap<qint64, qint64> &minIdByRoomId = m_request.roomIdToMinTextMessageIdMap();
    for (auto it = minIdByRoomId.cbegin(); it != minIdByRoomId.cend() && !reading.isFull(); ++it) {
        if (!ownRoomIds.contains(it.key())) {
            qWarning() << "Attempt to retrieve TextMessage-s from not own room:" << it.key();
            continue;
        }
        readRoom(it.key(), it.value(), &reading);
    }
    return std::move(reading.candidates);
}

void TextMessageBundleRequestHandler::readRoom(qint64 roomId, qint64 minTextMessageId, Reading *reading) const
{
    Engine *engine = server()->engine();
    const DiscussionChart chart = engine->textMessageEngine()->discussionChartByRoomId(roomId);
    const auto &createdById = chart.createdUtcMillisByTextMessageId();
    for (auto it = createdById.lowerBound(minTextMessageId); it != createdById.cend() && !reading->isFull();
         ++it) {
        const TextMessage textMessage = engine->textMessageEngine()->textMessageByTextMessageId(it.key());
        if (textMessage.isNull()) {
            qCritical() << "TextMessage not found by textMessageId=" + QString::number(it.key()) + ".";
            return;
        }
        AttachmentSet attachments = engine->attachmentEngine()->attachmentsByTextMessageId(it.key());
        // Measured as the page will measure it (the page is then built from the same messages):
        // the first it turns away ends the bundle, and nothing after it is read.
        if (!reading->budget.tryAdd(textMessage, attachments)) {
            reading->isTurnedAway = true;
            return;
        }
        reading->candidates.append(
            TextMessagesWithAttachmentsPage::Candidate {textMessage, std::move(attachments)});
    }
}

} // namespace network_message_processor_impl
