#pragma once

#include "FlatSet.h"
#include "UnreadTextMessagesSummary.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QtGlobal>

class Storage;
class TextMessage;
class TextMessageDao;

namespace storage_cache_impl {

// Per user who has asked, the ids of the messages the user has not read, by room. Loaded
// from the database on a user's first read and then kept current by the text message
// cache's single-message writes and read marks. A membership change forgets the user, whose
// map is loaded again on the next read (joining a room brings its backlog, leaving it takes
// its ids away, as the database answers). No room of a cached map has an empty set.
class UnreadTextMessagesSummaryCache
{
public:
    // storage is the caching storage, whose membership cache tells the members of a room.
    UnreadTextMessagesSummaryCache(TextMessageDao *textMessageDao, Storage *storage);
    ~UnreadTextMessagesSummaryCache();
    UnreadTextMessagesSummaryCache(const UnreadTextMessagesSummaryCache &) = delete;
    UnreadTextMessagesSummaryCache &operator=(const UnreadTextMessagesSummaryCache &) = delete;

    // Never null; a user without unread messages gets an empty map.
    UnreadTextMessagesSummary summaryByUserId(qint64 userId);

    void onInserted(const TextMessage &textMessage);
    void onUpdated(const TextMessage &newTextMessage, const TextMessage &oldTextMessage);
    void onDeleted(const TextMessage &textMessage);
    void onTextMessagesMarkedAsRead(qint64 readerUserId, const FlatSet<qint64> &textMessageIds);
    void onRoomMarkedAsRead(qint64 readerUserId, qint64 roomId);
    // After a membership of the user was added or removed.
    void forgetUser(qint64 userId);

    void clear();
    // The number of cached users.
    qsizetype size() const { return m_unreadMapsByUserId.size(); }

    // An ArgList of one summary blob per cached user; empty for an empty cache.
    QByteArray toByteArray() const;
    // Replaces the content only on success; a summary that does not decode or a reader error
    // gives false and keeps the content.
    bool fromByteArray(const QByteArray &bytes);

private:
    using UnreadMap = QMap<qint64, FlatSet<qint64>>;

    TextMessageDao *m_textMessageDao;
    QHash<qint64, UnreadMap> m_unreadMapsByUserId;
    Storage *m_cachingStorage;
};

} // namespace storage_cache_impl
