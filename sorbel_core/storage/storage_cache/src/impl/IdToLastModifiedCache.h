#pragma once

#include "EntityIdRange.h"
#include "EntityIdToLastModifiedMap.h"

#include <QHash>
#include <QtGlobal>

namespace storage_cache_impl {

// Each room's map from entity id to last-modified time, loaded from the database on the first
// request for the room and kept current by the owner's writes. A room is either absent (not
// loaded) or present with the complete map of its entities as the database holds them.
//
// Entity has roomId() and lastModifiedUtcMillis(); entityId is its id getter and loadByRoomId
// the data-access object's query of one room's whole map. Ranges are always cut from the
// whole room map in memory. Used on one thread only.
template<typename Entity, typename Dao, EntityIdToLastModifiedMap (Dao::*loadByRoomId)(qint64),
    qint64 (Entity::*entityId)() const>
class IdToLastModifiedCache
{
public:
    // The data-access object is not owned.
    explicit IdToLastModifiedCache(Dao *dao)
        : m_dao(dao)
    { }
    IdToLastModifiedCache(const IdToLastModifiedCache &) = delete;
    IdToLastModifiedCache &operator=(const IdToLastModifiedCache &) = delete;

    // The room's map, loaded first when needed.
    EntityIdToLastModifiedMap mapByRoomId(qint64 roomId) { return loadedMap(roomId); }

    // The entries of the room's map whose ids lie in the inclusive range.
    EntityIdToLastModifiedMap mapByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range)
    {
        return loadedMap(roomId).subMap(range);
    }

    // After the entity was inserted into the database. A room that is not loaded stays so: the
    // database already holds the entity when the room is first asked for.
    void onInserted(const Entity &entity)
    {
        const auto it = m_mapsByRoomId.find(entity.roomId());
        if (it != m_mapsByRoomId.end())
            it->insert((entity.*entityId)(), entity.lastModifiedUtcMillis());
    }

    // After an update: behaves as the delete of the previously stored entity followed by the
    // insert of the new one.
    void onUpdated(const Entity &newEntity, const Entity &oldEntity)
    {
        onDeleted(oldEntity);
        onInserted(newEntity);
    }

    // After the previously stored entity was deleted from the database.
    void onDeleted(const Entity &entity)
    {
        const auto it = m_mapsByRoomId.find(entity.roomId());
        if (it != m_mapsByRoomId.end())
            it->remove((entity.*entityId)());
    }

    // Forgets every room (for bulk deletes and the owner's own clear).
    void clear() { m_mapsByRoomId.clear(); }

    // The number of loaded rooms.
    qsizetype size() const { return m_mapsByRoomId.size(); }

    bool isRoomLoaded(qint64 roomId) const { return m_mapsByRoomId.contains(roomId); }

private:
    const EntityIdToLastModifiedMap &loadedMap(qint64 roomId)
    {
        auto it = m_mapsByRoomId.find(roomId);
        if (it == m_mapsByRoomId.end()) {
            // The map is put in place only after the query has returned: a failed load leaves
            // the room not loaded.
            EntityIdToLastModifiedMap map = (m_dao->*loadByRoomId)(roomId);
            it = m_mapsByRoomId.insert(roomId, map);
        }
        return *it;
    }

    Dao *m_dao;
    QHash<qint64, EntityIdToLastModifiedMap> m_mapsByRoomId;
};

} // namespace storage_cache_impl
