#pragma once

#include "FlatSet.h"
#include "TextMessage.h"
#include "TextMessageSet.h"
#include "impl/LruCache.h"

#include <QtGlobal>

class TextMessageDao;

namespace storage_cache_impl {

// The most recently used text messages by id (at most 10240), read through from the database.
// Only reads fill it; the text-message cache removes entries on writes.
class TextMessageHash
{
public:
    static constexpr qint64 Capacity = 10240;

    // The data-access object is not owned.
    explicit TextMessageHash(TextMessageDao *textMessageDao);
    TextMessageHash(const TextMessageHash &) = delete;
    TextMessageHash &operator=(const TextMessageHash &) = delete;

    // From memory, or from the database and then kept; the null message when no message has the
    // id, which is not remembered.
    TextMessage textMessage(qint64 textMessageId);
    // textMessage() of every id in ascending order; ids without a message are left out.
    TextMessageSet textMessages(const FlatSet<qint64> &textMessageIds);

    void remove(const TextMessage &textMessage);
    // Forgets the old message's id, then the new one's.
    void remove(const TextMessage &newTextMessage, const TextMessage &oldTextMessage);
    void clear();

    qsizetype size() const { return m_lruCache.size(); }
    bool contains(qint64 textMessageId) const { return m_lruCache.contains(textMessageId); }

private:
    TextMessageDao *m_textMessageDao;
    LruCache<TextMessage> m_lruCache;
};

} // namespace storage_cache_impl
