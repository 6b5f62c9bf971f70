#pragma once

#include "IssueChart.h"
#include "IssueChartFilter.h"

#include <QHash>
#include <QtGlobal>

class Storage;
class TextMessage;
class TextMessageDao;

namespace storage_cache_impl {

// The results of the issue queries asked so far, by their complete filter; emptied by every
// write of an issue message.
class IssueChartCache
{
public:
    // Filters come from clients: beyond this many cached results the cache starts afresh,
    // so that asking with ever new filters cannot grow the memory.
    static constexpr qsizetype MaxCachedFilters = 1024;

    // storage is the caching storage, whose room cache lists all rooms.
    IssueChartCache(TextMessageDao *textMessageDao, Storage *storage);

    // An empty room list in the filter stands for every room; it is expanded before the
    // lookup, so that it shares its entry with the full list.
    IssueChart chart(const IssueChartFilter &filter);

    void onInserted(const TextMessage &textMessage);
    void onUpdated(const TextMessage &newTextMessage, const TextMessage &oldTextMessage);
    void onDeleted(const TextMessage &textMessage);

    void clear() { m_chartsByFilter.clear(); }
    // The number of cached filters.
    qsizetype size() const { return m_chartsByFilter.size(); }

private:
    TextMessageDao *m_textMessageDao;
    QHash<IssueChartFilter, IssueChart> m_chartsByFilter;
    Storage *m_cachingStorage;
};

} // namespace storage_cache_impl
