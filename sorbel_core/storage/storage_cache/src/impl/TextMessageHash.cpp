#include "impl/TextMessageHash.h"

#include "TextMessageDao.h"

namespace storage_cache_impl {

TextMessageHash::TextMessageHash(TextMessageDao *textMessageDao, qint64 byteBudget)
    : m_textMessageDao(textMessageDao)
    , m_lruCache(Capacity, byteBudget, &TextMessageHash::approximateBytes)
{ }

qint64 TextMessageHash::approximateBytes(const TextMessage &textMessage)
{
    // Per node of a QMap, and per element of the lists, with their bookkeeping.
    constexpr qint64 mapNodeBytes = 64;
    constexpr qint64 reactionBytes = 64;
    const TextMessageProperties &properties = textMessage.properties();
    qint64 bytes = qint64(sizeof(TextMessage)) + textMessage.text().size() * qint64(sizeof(QChar));
    bytes += properties.m_textMessageReadTimestamps.size() * mapNodeBytes;
    bytes += properties.m_issueAssignees.size() * qint64(sizeof(qint64));
    for (const TextMessageUserReactions::ReactionGroup &group :
        properties.m_textMessageUserReactions.reactionGroups()) {
        for (const TextMessageUserReaction &reaction : group)
            bytes += reactionBytes + reaction.reactionUnicodeText().size() * qint64(sizeof(QChar));
    }
    return bytes;
}

TextMessage TextMessageHash::textMessage(qint64 textMessageId)
{
    if (m_lruCache.contains(textMessageId))
        return m_lruCache.value(textMessageId);
    const TextMessage textMessage = m_textMessageDao->selectTextMessageByTextMessageId(textMessageId);
    if (!textMessage.isNull())
        m_lruCache.insert(textMessageId, textMessage);
    return textMessage;
}

TextMessageSet TextMessageHash::textMessages(const FlatSet<qint64> &textMessageIds)
{
    QList<TextMessage> textMessages;
    textMessages.reserve(textMessageIds.size());
    for (const qint64 textMessageId : textMessageIds) {
        const TextMessage message = textMessage(textMessageId);
        if (!message.isNull())
            textMessages.append(message);
    }
    return TextMessageSet(textMessages);
}

void TextMessageHash::remove(const TextMessage &textMessage)
{
    m_lruCache.remove(textMessage.textMessageId());
}

void TextMessageHash::remove(const TextMessage &newTextMessage, const TextMessage &oldTextMessage)
{
    m_lruCache.remove(oldTextMessage.textMessageId());
    m_lruCache.remove(newTextMessage.textMessageId());
}

void TextMessageHash::clear()
{
    m_lruCache.clear();
}

} // namespace storage_cache_impl
