/*
 * Declares the SQLite-backed store of room pictures, including reads that tell whether a picture
 * changed without loading it.
 */
#pragma once

#include "RoomPictureDao.h"

namespace storage_impl {

class DaoContext;

// Table ROOM_PICTURE.
class RoomPictureDaoImpl : public RoomPictureDao
{
public:
    // Creates the table when missing.
    explicit RoomPictureDaoImpl(DaoContext *daoContext);

    void insertOrReplaceRoomPicture(const RoomPicture &roomPicture) override;
    void deleteRoomPictureByRoomId(qint64 roomId) override;
    RoomPicture selectRoomPictureByRoomId(qint64 roomId) override;
    QByteArray selectLastModifiedByRoomIds(const FlatSet<qint64> &roomIds) override;
    // Gives -1 for a room without a picture.
    qint64 selectLastModifiedByRoomId(qint64 roomId) override;
    qint64 selectRoomPictureCount() override;

private:
    // Not deleted here; it has to outlive this object.
    DaoContext *m_daoContext;
};

} // namespace storage_impl
