#pragma once

#include "FlatSet.h"
#include "TextMessage.h"
#include "TextMessageSet.h"
#include "impl/LruCache.h"

#include <QtGlobal>

class TextMessageDao;

namespace storage_cache_impl {

// The most recently used text messages by id (at most 10240, and at most a budget of bytes: a
// member can make one message megabytes long), read through from the database. Only reads fill
// it; the text-message cache removes entries on writes.
class TextMessageHash
{
public:
    static constexpr qint64 Capacity = 10240;
    static constexpr qint64 DefaultByteBudget = qint64(256) * 1024 * 1024;

    // The data-access object is not owned.
    explicit TextMessageHash(TextMessageDao *textMessageDao, qint64 byteBudget = DefaultByteBudget);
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
    // What the cached messages weigh together, and the most they may.
    qint64 bytes() const { return m_lruCache.bytes(); }
    qint64 byteBudget() const { return m_lruCache.byteBudget(); }
    // The bytes a message holds in memory, its text and properties included (an estimate that
    // errs on the large side for the containers).
    static qint64 approximateBytes(const TextMessage &textMessage);
    bool contains(qint64 textMessageId) const { return m_lruCache.contains(textMessageId); }

private:
    TextMessageDao *m_textMessageDao;
    LruCache<TextMessage> m_lruCache;
};

} // namespace storage_cache_impl
