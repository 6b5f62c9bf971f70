#pragma once

#include "LocalDataItemEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class LocalDataItemEngineImpl : public LocalDataItemEngine
{
    Q_OBJECT

public:
    // Read marks are stored in items of at most this many message ids.
    static constexpr qsizetype maxTextMessageIdsPerItem = 100;

    // The engine becomes the parent; neither pointer is owned.
    LocalDataItemEngineImpl(Storage *storage, Engine *engine);

    void createTextMessagesReadTimestamps(const QList<qint64> &textMessageIds, qint64 readUtcMillis) override;
    QList<LocalDataItem> localDataItemsByDataType(const LocalDataItemDataType &dataType, int limit) override;
    void deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId) override;

signals:
    void engineEvent(const EngineEvent &event);

private:
    Storage *m_storage;
    Engine *m_engine;
};

} // namespace engine_impl
