#pragma once

#include "Room.h"
#include "RoomSet.h"

#include <QtGlobal>

// Data access to the rooms. Every operation throws DataLayerException when the database
// fails.
class RoomDao
{
public:
    virtual ~RoomDao() = default;

    virtual qint64 nextRoomId() = 0;
    virtual void insertOrReplaceRoom(const Room &room) = 0;
    // The null room when there is none.
    virtual Room selectRoomByRoomId(qint64 roomId) = 0;
    virtual RoomSet selectAllRooms() = 0;
    virtual void deleteRoomByRoomId(qint64 roomId) = 0;
};
