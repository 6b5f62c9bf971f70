#include "handlers/history_sync/LatestTextMessagesInRoomRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "text_message/sync/LatestTextMessagesInRoomResponse.h"

#include <QSharedPointer>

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
        finalize(latestResponseOf(m_request, readNewest()).release());
        return;
    }
    // For a frame connection the page is built and encoded on the pool.
    buildEncodedAnswerOnPool([this]() -> EncodedAnswerBuild {
        return [request = m_request, newestFirst = readNewest()] {
            const std::unique_ptr<LatestResponse> response = latestResponseOf(request, newestFirst);
            // In the response's place once it is encoded: its type and request id, no messages.
            return TcpOutgoingMessage::encode(*response,
                QSharedPointer<const client_server_protocol::NetworkMessage>(new LatestResponse(
                    request.requestId(), request.roomId(), TextMessageSet(), AttachmentSet())));
        };
    });
}

QList<TextMessagesWithAttachmentsPage::Candidate> LatestTextMessagesInRoomRequestHandler::readNewest() const
{
    // From the newest down, so that what does not fit the frame is the oldest; no more than the
    // page can take, and one.
    Engine *engine = server()->engine();
    TextMessagesWithAttachmentsPage::Reading reading;
    const int limit = TextMessageResponseBudget::clampedLimit(m_request.maxTextMessagesLimit());
    if (limit > 0) {
        engine->textMessageEngine()->visitTextMessagesNewerThan(m_request.roomId(),
            m_request.greaterThanTextMessageId(), limit, [&](const TextMessage &textMessage) {
                reading.append(TextMessagesWithAttachmentsPage::Candidate {textMessage,
                    engine->attachmentEngine()->attachmentsByTextMessageId(textMessage.textMessageId())});
                return !reading.isFull();
            });
    }
    return reading.takeCandidates();
}

} // namespace network_message_processor_impl
