#include "handlers/history_sync/TextMessageResponseBudget.h"

#include "core/AttachmentSerializer.h"
#include "core/TextMessageSerializer.h"
#include "text_message/sync/TextMessagesResponse.h"

namespace network_message_processor_impl {

int TextMessageResponseBudget::clampedLimit(qint32 limit)
{
    if (limit < 0 || limit > MaxTextMessages)
        return MaxTextMessages;
    return limit;
}

QString TextMessageResponseBudget::tooManyIdsText(qsizetype count)
{
    return QStringLiteral("Too many ids: ") + QString::number(count) + QStringLiteral("; at most ")
        + QString::number(MaxIds);
}

bool TextMessageResponseBudget::tryAdd(const TextMessage &textMessage, const AttachmentSet &attachments)
{
    const qint64 textUnits = textMessage.text().size();
    if (m_textUnitBound >= 0 && m_count > 0
        && m_usedTextUnits + MinimumFormBytes + textUnits > m_textUnitBound)
        return false;
    qint64 bytes = ElementOverhead;
    if (m_textUnitBound >= 0) {
        // Within the texts' bound the frame is far from full: the message is counted at most as
        // large as its form can be (its text as three bytes of UTF-8 per unit) without writing
        // its text out, and written only when that bound would pass the budget.
        const qint64 mostBytes
            = client_server_protocol::TextMessageSerializer::byteSizeWithoutText(textMessage) + 3 * textUnits;
        bytes += m_usedBytes + bytes + mostBytes
                <= client_server_protocol::TextMessagesResponse::MaxTextMessagesSize
            ? mostBytes
            : client_server_protocol::TextMessageSerializer::toByteArray(textMessage).size();
    } else {
        bytes += client_server_protocol::TextMessageSerializer::toByteArray(textMessage).size();
    }
    for (const Attachment &attachment : attachments) {
        bytes
            += client_server_protocol::AttachmentSerializer::toByteArray(attachment).size() + ElementOverhead;
    }
    if (m_usedBytes + bytes > client_server_protocol::TextMessagesResponse::MaxTextMessagesSize)
        return false;
    m_usedBytes += bytes;
    m_usedTextUnits += MinimumFormBytes + textUnits;
    ++m_count;
    return true;
}

} // namespace network_message_processor_impl
