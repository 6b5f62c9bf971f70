/*
 * Serves rooms from one set that loadedRoomSet() fills on demand, and sends each write through to
 * the database before changing that set.
 */
#include "RoomCache.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace storage_cache_impl {

RoomCache::RoomCache(RoomDao *roomDao)
    : m_roomDao(roomDao)
{ }

RoomCache::~RoomCache() = default;

qint64 RoomCache::nextRoomId()
{
    return m_roomDao->nextRoomId();
}

void RoomCache::insertOrReplaceRoom(const Room &room)
{
    m_roomDao->insertOrReplaceRoom(room);
    // The set is fetched only after the write, because a rollback reported during the write may
    // call clear() and destroy it; a reference taken earlier would then dangle. If nothing was
    // loaded, this reads the table after the write.
    loadedRoomSet().insert(room);
}

Room RoomCache::selectRoomByRoomId(qint64 roomId)
{
    return loadedRoomSet().roomByRoomId(roomId);
}

RoomSet RoomCache::selectAllRooms()
{
    return loadedRoomSet();
}

void RoomCache::deleteRoomByRoomId(qint64 roomId)
{
    m_roomDao->deleteRoomByRoomId(roomId);
    loadedRoomSet().removeByRoomId(roomId);
}

void RoomCache::clear()
{
    m_roomSetPtr.reset();
}

QString RoomCache::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    // Tests the pointer instead of calling loadedRoomSet(), so that describing the cache does not
    // read the table.
    if (m_roomSetPtr)
        builder.add(QStringLiteral("m_roomSetPtr->size()"), QString::number(m_roomSetPtr->size()));
    return builder.toString();
}

RoomSet &RoomCache::loadedRoomSet()
{
    // Kept only once the whole table has been read: a failed read leaves the cache unloaded.
    if (!m_roomSetPtr)
        m_roomSetPtr = std::make_unique<RoomSet>(m_roomDao->selectAllRooms());
    return *m_roomSetPtr;
}

} // namespace storage_cache_impl
