#pragma once

#include "RoomPictureDao.h"

#include <QString>

namespace storage_cache_impl {

// Pictures are large and rarely read: every operation goes straight to the database and
// nothing is kept in memory.
class RoomPictureCache : public RoomPictureDao
{
public:
    // The data-access object is not owned.
    explicit RoomPictureCache(RoomPictureDao *roomPictureDao);
    RoomPictureCache(const RoomPictureCache &) = delete;
    RoomPictureCache &operator=(const RoomPictureCache &) = delete;

    void insertOrReplaceRoomPicture(const RoomPicture &roomPicture) override;
    void deleteRoomPictureByRoomId(qint64 roomId) override;
    RoomPicture selectRoomPictureByRoomId(qint64 roomId) override;
    QByteArray selectLastModifiedByRoomIds(const FlatSet<qint64> &roomIds) override;
    qint64 selectLastModifiedByRoomId(qint64 roomId) override;
    qint64 selectRoomPictureCount() override;

    // RoomPictureCache[0], whatever is stored.
    QString toString() const;

private:
    RoomPictureDao *m_roomPictureDao;
};

} // namespace storage_cache_impl
