/*
 * Fills one page of a room's messages from a list of candidates and encodes it for sending, on the
 * thread that executes run.
 */
#include "tasks/CreateTextMessagesInRoomPageTask.h"

#include "text_message/pagination/TextMessagesInRoomResponse.h"

#include <QSharedPointer>

namespace network_message_processor_impl {

CreateTextMessagesInRoomPageTask::CreateTextMessagesInRoomPageTask(
    const client_server_protocol::TextMessagesInRoomRequest &request,
    QList<TextMessagesInRoomPage::Candidate> candidates)
    : m_request(request)
    , m_candidates(std::move(candidates))
{
    setAutoDelete(true);
}

void CreateTextMessagesInRoomPageTask::run()
{
    // The exchange leaves m_candidates empty, and the list taken out is destroyed at the end of
    // this statement, so the task no longer holds the candidates when done is emitted.
    TcpOutgoingMessagePointer page = encodedPage(m_request, std::exchange(m_candidates, {}));
    emit done(page);
}

TcpOutgoingMessagePointer CreateTextMessagesInRoomPageTask::encodedPage(
    const client_server_protocol::TextMessagesInRoomRequest &request,
    const QList<TextMessagesInRoomPage::Candidate> &candidates)
{
    TextMessagesInRoomPage page;
    for (const TextMessagesInRoomPage::Candidate &candidate : candidates) {
        // The first refused candidate ends the page: later ones are not offered, so the order of
        // the list decides what gets in.
        if (!page.offer(candidate)) {
            break;
        }
    }
    const std::unique_ptr<client_server_protocol::TextMessagesInRoomResponse> response
        = page.createResponse(request);
    // In the response's place once it is encoded: its type and request id, no messages.
    const QSharedPointer<const client_server_protocol::NetworkMessage> header(
        new client_server_protocol::TextMessagesInRoomResponse(request.requestId(), request.roomId(),
            request.parentTextMessageId(), TextMessageSet(), AttachmentSet(), {}));
    // The response is freed on return, while the header is handed over as a shared pointer.
    return TcpOutgoingMessage::encode(*response, header);
}

} // namespace network_message_processor_impl
