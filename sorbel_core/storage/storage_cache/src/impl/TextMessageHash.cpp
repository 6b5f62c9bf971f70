#include "impl/TextMessageHash.h"

#include "TextMessageDao.h"

namespace storage_cache_impl {

TextMessageHash::TextMessageHash(TextMessageDao *textMessageDao)
    : m_textMessageDao(textMessageDao)
    , m_lruCache(Capacity)
{ }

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
