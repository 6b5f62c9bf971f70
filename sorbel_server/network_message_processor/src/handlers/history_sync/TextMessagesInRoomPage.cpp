#include "handlers/history_sync/TextMessagesInRoomPage.h"

#include "TextMessageSet.h"
#include "text_message/sync/TextMessagesResponse.h"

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
    return !m_budget.isTextBoundReached();
}

std::unique_ptr<client_server_protocol::TextMessagesInRoomResponse> TextMessagesInRoomPage::createResponse(
    const client_server_protocol::TextMessagesInRoomRequest &request) const
{
    return std::make_unique<client_server_protocol::TextMessagesInRoomResponse>(request.requestId(),
        request.roomId(), request.parentTextMessageId(), TextMessageSet(m_textMessages), m_attachments,
        m_commentCountByMessageId);
}

qint64 TextMessagesInRoomPage::leastBytesOf(const TextMessage &textMessage)
{
    return TextMessageResponseBudget::ElementOverhead + textMessage.text().size();
}

bool TextMessagesInRoomPage::isBudgetPassedBy(qint64 leastBytes)
{
    return leastBytes > client_server_protocol::TextMessagesResponse::MaxTextMessagesSize;
}

} // namespace network_message_processor_impl
