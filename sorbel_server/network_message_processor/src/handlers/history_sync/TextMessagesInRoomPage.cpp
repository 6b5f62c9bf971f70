/*
 * Collects messages, attachments and comment counts for one response while the budget admits them.
 * Callers offer candidates in order and stop at the first false; encode does this for a finished
 * list and turns the result into an outgoing message.
 */
#include "handlers/history_sync/TextMessagesInRoomPage.h"

#include "TextMessageSet.h"
#include "text_message/sync/TextMessagesResponse.h"

#include <QSharedPointer>

namespace network_message_processor_impl {

TextMessagesInRoomPage::TextMessagesInRoomPage(qint64 textUnitBound)
{
    m_budget.setTextUnitBound(textUnitBound);
}

bool TextMessagesInRoomPage::offer(const Candidate &candidate)
{
    if (!m_budget.tryAdd(candidate.textMessage, candidate.attachments)) {
        return false;
    }
    m_textMessages.append(candidate.textMessage);
    m_attachments.insertAll(candidate.attachments);
    m_commentCountByMessageId.insert(candidate.textMessage.textMessageId(), candidate.commentCount);
    // False here although the candidate was taken: with a bound of 1000, a text of 800 units uses
    // 928, and another 128 would pass it.
    return !m_budget.isTextBoundReached();
}

std::unique_ptr<client_server_protocol::TextMessagesInRoomResponse> TextMessagesInRoomPage::createResponse(
    const client_server_protocol::TextMessagesInRoomRequest &request) const
{
    return std::make_unique<client_server_protocol::TextMessagesInRoomResponse>(request.requestId(),
        request.roomId(), request.parentTextMessageId(), TextMessageSet(m_textMessages), m_attachments,
        m_commentCountByMessageId);
}

TcpOutgoingMessagePointer TextMessagesInRoomPage::encode(
    const client_server_protocol::TextMessagesInRoomRequest &request, const QList<Candidate> &candidates)
{
    TextMessagesInRoomPage page;
    for (const Candidate &candidate : candidates) {
        // Ending here, not trying a smaller later candidate, keeps the page a gapless head of the
        // list.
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
    return TcpOutgoingMessage::encode(*response, header);
}

// A lower estimate without serializing: 100 units give 116, with the message's other fields and
// attachments left out.
qint64 TextMessagesInRoomPage::leastBytesOf(const TextMessage &textMessage)
{
    return TextMessageResponseBudget::ElementOverhead + textMessage.text().size();
}

// True proves that messages with this sum cannot all fit; false proves nothing, as their real size
// may be larger.
bool TextMessagesInRoomPage::isBudgetPassedBy(qint64 leastBytes)
{
    return leastBytes > client_server_protocol::TextMessagesResponse::MaxTextMessagesSize;
}

} // namespace network_message_processor_impl
