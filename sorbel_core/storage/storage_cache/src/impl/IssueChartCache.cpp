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
    auto it = m_chartsByFilter.constFind(key);
    if (it == m_chartsByFilter.cend())
        it = m_chartsByFilter.insert(
            key, m_textMessageDao->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(key));
    return it.value();
}

void IssueChartCache::onInserted(const TextMessage &textMessage)
{
    if (textMessage.textMessageType() == TextMessageType::Issue)
        clear();
}

void IssueChartCache::onUpdated(const TextMessage &newTextMessage, const TextMessage &oldTextMessage)
{
    onDeleted(oldTextMessage);
    onInserted(newTextMessage);
}

void IssueChartCache::onDeleted(const TextMessage &textMessage)
{
    if (textMessage.textMessageType() == TextMessageType::Issue)
        clear();
}

} // namespace storage_cache_impl
