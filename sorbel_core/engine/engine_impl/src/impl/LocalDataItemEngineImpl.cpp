/*
 * Stores read marks of text messages in batches as local data items, and lists and deletes such
 * items by type and id. Creation and deletion each change storage first and then emit one event
 * per item.
 */
#include "LocalDataItemEngineImpl.h"

#include "Engine.h"
#include "LocalDataItemCreatedEngineEvent.h"
#include "LocalDataItemDao.h"
#include "LocalDataItemDeletedEngineEvent.h"
#include "Storage.h"

#include <QMap>

namespace engine_impl {

LocalDataItemEngineImpl::LocalDataItemEngineImpl(Storage *storage, Engine *engine)
    : LocalDataItemEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{ }

void LocalDataItemEngineImpl::createTextMessagesReadTimestamps(
    const QList<qint64> &textMessageIds, qint64 readUtcMillis)
{
    LocalDataItemDao *dao = m_storage->localDataItemDao();
    // With 250 ids and 100 per item, the items hold 100, 100 and 50 marks. An empty list stores
    // nothing and emits nothing.
    for (qsizetype start = 0; start < textMessageIds.size(); start += maxTextMessageIdsPerItem) {
        const qsizetype end = qMin(start + maxTextMessageIdsPerItem, textMessageIds.size());
        QMap<qint64, qint64> readTimestamps;
        // An id repeated within a batch ends up as one entry, since the map is keyed by message
        // id.
        for (qsizetype i = start; i < end; ++i)
            readTimestamps.insert(textMessageIds.at(i), readUtcMillis);
        // A new id is asked for in each round, after the item before has been stored. The empty
        // data is only a placeholder until the setter below fills it.
        LocalDataItem item(
            dao->nextLocalDataItemId(), LocalDataItemDataType::TextMessagesReadTimestamps, QByteArray());
        item.setDataAsTextMessagesReadTimestamps(readTimestamps);
        dao->insertOrReplaceLocalDataItem(item);
        LocalDataItemCreatedEngineEvent event(item);
        emit engineEvent(event);
    }
}

QList<LocalDataItem> LocalDataItemEngineImpl::localDataItemsByDataType(
    const LocalDataItemDataType &dataType, int limit)
{
    // The data-access object takes any limit below 1 for "no limit".
    return m_storage->localDataItemDao()->selectLocalDataItemsByDataType(dataType, limit > 0 ? limit : -1);
}

void LocalDataItemEngineImpl::deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId)
{
    LocalDataItemDao *dao = m_storage->localDataItemDao();
    // Read first because the event carries the whole item. An unknown id is passed over without a
    // log line or an event.
    const LocalDataItem item = dao->selectLocalDataItemByLocalDataItemId(localDataItemId);
    if (item.isNull())
        return;
    dao->deleteLocalDataItemByLocalDataItemId(localDataItemId);
    LocalDataItemDeletedEngineEvent event(item);
    emit engineEvent(event);
}

} // namespace engine_impl
