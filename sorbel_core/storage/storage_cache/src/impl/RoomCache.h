#pragma once

#include "RoomDao.h"

#include <QString>

#include <memory>

namespace storage_cache_impl {

// The rooms in memory in front of the room table: the whole table is read on first use and
// every read is answered from memory afterwards. Writes go to the database first; the memory
// changes only after the database call has returned.
class RoomCache : public RoomDao
{
public:
    // The data-access object is not owned.
    explicit RoomCache(RoomDao *roomDao);
    ~RoomCache() override;
    RoomCache(const RoomCache &) = delete;
    RoomCache &operator=(const RoomCache &) = delete;

    qint64 nextRoomId() override;
    void insertOrReplaceRoom(const Room &room) override;
    Room selectRoomByRoomId(qint64 roomId) override;
    RoomSet selectAllRooms() override;
    void deleteRoomByRoomId(qint64 roomId) override;

    // Forgets every room; the next operation reads the table again.
    void clear();
    bool isLoaded() const { return m_roomSetPtr != nullptr; }

    // RoomCache[m_roomSetPtr->size()=<number of rooms>], or RoomCache[] before the first read.
    QString toString() const;

private:
    RoomSet &loadedRoomSet();

    RoomDao *m_roomDao;
    std::unique_ptr<RoomSet> m_roomSetPtr;
};

} // namespace storage_cache_impl
