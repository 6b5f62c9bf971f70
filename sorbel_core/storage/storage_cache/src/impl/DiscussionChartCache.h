#pragma once

#include "DiscussionChart.h"

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

class TextMessage;
class TextMessageDao;

namespace storage_cache_impl {

// Each room's discussion chart, loaded once from the database and then kept in step with
// every single-message write of the room in memory, by the rule of the database's chart
// query: a message whose parent id is below 1 is top-level, any other one is filed under its
// parent id, and a parent id never becomes top-level that way (the parent may be gone, be
// a discussion message itself or lie in another room). Stored charts are never null.
class DiscussionChartCache
{
public:
    explicit DiscussionChartCache(TextMessageDao *textMessageDao);

    DiscussionChart chartByRoomId(qint64 roomId);

    void onInserted(const TextMessage &textMessage);
    void onUpdated(const TextMessage &newTextMessage, const TextMessage &oldTextMessage);
    void onDeleted(const TextMessage &textMessage);

    void clear() { m_chartsByRoomId.clear(); }
    // The number of cached rooms.
    qsizetype size() const { return m_chartsByRoomId.size(); }

    // An ArgList of (Int64 room id, ByteArray chart) per cached room; empty for an empty cache.
    QByteArray toByteArray() const;
    // Replaces the content only on success; a chart that does not decode, one stored under
    // another room's id, or a reader error gives false and keeps the content.
    bool fromByteArray(const QByteArray &bytes);

private:
    // Records an inserted or updated message in its room's chart.
    static void applyInsertedOrUpdated(DiscussionChart &chart, const TextMessage &textMessage);

    TextMessageDao *m_textMessageDao;
    QHash<qint64, DiscussionChart> m_chartsByRoomId;
};

} // namespace storage_cache_impl
