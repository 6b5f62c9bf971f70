#include "impl/DiscussionChartCache.h"

#include "TextMessage.h"
#include "TextMessageDao.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace storage_cache_impl {

DiscussionChartCache::DiscussionChartCache(TextMessageDao *textMessageDao)
    : m_textMessageDao(textMessageDao)
{ }

DiscussionChart DiscussionChartCache::chartByRoomId(qint64 roomId)
{
    auto it = m_chartsByRoomId.constFind(roomId);
    if (it == m_chartsByRoomId.cend())
        it = m_chartsByRoomId.insert(roomId, m_textMessageDao->selectDiscussionChartByRoomId(roomId));
    return it.value();
}

void DiscussionChartCache::onInserted(const TextMessage &textMessage)
{
    const auto it = m_chartsByRoomId.find(textMessage.roomId());
    if (it != m_chartsByRoomId.end())
        applyInsertedOrUpdated(it.value(), textMessage);
}

void DiscussionChartCache::onUpdated(const TextMessage &newTextMessage, const TextMessage &oldTextMessage)
{
    onDeleted(oldTextMessage);
    onInserted(newTextMessage);
}

void DiscussionChartCache::onDeleted(const TextMessage &textMessage)
{
    const auto it = m_chartsByRoomId.find(textMessage.roomId());
    if (it != m_chartsByRoomId.end())
        it.value().onTextMessageDeleted_usedByDiscussionChartCacheOnly(textMessage);
}

void DiscussionChartCache::applyInsertedOrUpdated(DiscussionChart &chart, const TextMessage &textMessage)
{
    // The chart's own modifier also makes a discussion message's parent top-level, which is
    // right only when the parent already is: then it changes nothing there.
    const qint64 parentTextMessageId = textMessage.parentTextMessageId();
    if (!textMessage.isDiscussionTextMessage() || chart.isNull() || chart.roomId() != textMessage.roomId()
        || chart.topLevelTextMessageIds().contains(parentTextMessageId)) {
        chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(textMessage);
        return;
    }
    // A parent that is not a top-level message of the room stays out of the top-level ids.
    // The chart is taken apart and put together again; its containers are shared, not copied,
    // and once the chart has let go of them the two edits below change them in place.
    const qint64 roomId = chart.roomId();
    const FlatSet<qint64> topLevelTextMessageIds = chart.topLevelTextMessageIds();
    DiscussionChart::DiscussionMap discussionMap = chart.discussionTextMessageIdsByTopLevelTextMessageId();
    DiscussionChart::CreationTimeMap creationTimeMap = chart.createdUtcMillisByTextMessageId();
    chart = DiscussionChart();
    discussionMap[parentTextMessageId].insert(textMessage.textMessageId());
    creationTimeMap.insert(textMessage.textMessageId(), textMessage.createdUtcMillis());
    chart = DiscussionChart(roomId, topLevelTextMessageIds, discussionMap, creationTimeMap);
}

QByteArray DiscussionChartCache::toByteArray() const
{
    ArgList list;
    for (auto it = m_chartsByRoomId.cbegin(); it != m_chartsByRoomId.cend(); ++it) {
        list.appendInt64(it.key());
        list.appendByteArray(it.value().toByteArray());
    }
    return list.toByteArray();
}

bool DiscussionChartCache::fromByteArray(const QByteArray &bytes)
{
    ArgReader reader(bytes);
    QHash<qint64, DiscussionChart> loaded;
    while (reader.hasNext()) {
        const qint64 roomId = reader.readInt64();
        const DiscussionChart chart = DiscussionChart::fromByteArray(reader.readByteArray());
        if (chart.isNull())
            return false;
        // A chart filed under another room would receive that room's writes, which its
        // modifiers refuse; such a snapshot cannot be trusted.
        if (chart.roomId() != roomId) {
            qCritical() << "Discussion chart of room" << chart.roomId() << "stored under room" << roomId;
            return false;
        }
        loaded.insert(roomId, chart);
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    m_chartsByRoomId = loaded;
    return true;
}

} // namespace storage_cache_impl
