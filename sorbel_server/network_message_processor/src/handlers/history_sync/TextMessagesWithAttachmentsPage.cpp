/*
 * Gathers messages in two stages: Reading adds up a low estimate of bytes to tell a reader when to
 * stop, then the page admits candidates through the response budget.
 */
#include "handlers/history_sync/TextMessagesWithAttachmentsPage.h"

#include "handlers/history_sync/TextMessagesInRoomPage.h"

namespace network_message_processor_impl {

void TextMessagesWithAttachmentsPage::Reading::append(Candidate candidate)
{
    // Measured first, because the next line moves the candidate away.
    m_leastBytes += TextMessagesInRoomPage::leastBytesOf(candidate.textMessage);
    m_candidates.append(std::move(candidate));
}

bool TextMessagesWithAttachmentsPage::Reading::isFull() const
{
    return m_candidates.size() >= TextMessageResponseBudget::MaxTextMessages
        || TextMessagesInRoomPage::isBudgetPassedBy(m_leastBytes);
}

bool TextMessagesWithAttachmentsPage::offer(const Candidate &candidate)
{
    // At the message limit the budget is not asked at all.
    if (m_textMessages.size() >= TextMessageResponseBudget::MaxTextMessages
        || !m_budget.tryAdd(candidate.textMessage, candidate.attachments)) {
        return false;
    }
    m_textMessages.insert(candidate.textMessage);
    m_attachments.insertAll(candidate.attachments);
    return true;
}

void TextMessagesWithAttachmentsPage::offerAll(const QList<Candidate> &candidates)
{
    for (const Candidate &candidate : candidates) {
        // Stopping here, even if a later, smaller message would fit, keeps the page an unbroken
        // run from the first candidate.
        if (!offer(candidate)) {
            return;
        }
    }
}

} // namespace network_message_processor_impl
