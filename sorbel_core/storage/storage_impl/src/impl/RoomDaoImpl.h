/*
 * Declares the SQLite-backed room store, whose methods work through one shared DaoContext.
 */
#pragma once

#include "RoomDao.h"

namespace storage_impl {

class DaoContext;

// Table ROOM.
class RoomDaoImpl : public RoomDao
{
public:
    // Creates the table when missing.
    explicit RoomDaoImpl(DaoContext *daoContext);

    qint64 nextRoomId() override;
    void insertOrReplaceRoom(const Room &room) override;
    Room selectRoomByRoomId(qint64 roomId) override;
    RoomSet selectAllRooms() override;
    void deleteRoomByRoomId(qint64 roomId) override;

private:
    // Not deleted here; it has to outlive this object.
    DaoContext *m_daoContext;
};

} // namespace storage_impl
