/*
 * Answers issue chart queries from a hash of earlier results, asks the message table on a miss,
 * and drops the whole hash when an inserted, changed or deleted message is an issue.
 */
#include "impl/IssueChartCache.h"

#include "RoomDao.h"
#include "RoomSet.h"
#include "Storage.h"
#include "TextMessage.h"
#include "TextMessageDao.h"
#include "TextMessageType.h"

namespace storage_cache_impl {

IssueChartCache::IssueChartCache(TextMessageDao *textMessageDao, Storage *storage)
    : m_textMessageDao(textMessageDao)
    , m_cachingStorage(storage)
{ }

IssueChart IssueChartCache::chart(const IssueChartFilter &filter)
{
    IssueChartFilter key = filter;
    if (key.roomIds().isEmpty())
        key.setRoomIds(m_cachingStorage->roomDao()->selectAllRooms().roomIds());
    const auto it = m_chartsByFilter.constFind(key);
    if (it != m_chartsByFilter.cend())
        return it.value();
    const IssueChart chart = m_textMessageDao->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(key);
    // With 1024 results held, the next new filter empties the hash and leaves 1 entry.
    if (m_chartsByFilter.size() >= MaxCachedFilters)
        m_chartsByFilter.clear();
    m_chartsByFilter.insert(key, chart);
    return chart;
}

void IssueChartCache::onInserted(const TextMessage &textMessage)
{
    if (textMessage.textMessageType() == TextMessageType::Issue)
        clear();
}

void IssueChartCache::onUpdated(const TextMessage &newTextMessage, const TextMessage &oldTextMessage)
{
    // Both versions are checked, so a message that stops being an issue clears the charts just as
    // one that becomes an issue.
    onDeleted(oldTextMessage);
    onInserted(newTextMessage);
}

void IssueChartCache::onDeleted(const TextMessage &textMessage)
{
    if (textMessage.textMessageType() == TextMessageType::Issue)
        clear();
}

} // namespace storage_cache_impl
