#pragma once

#include "FlatSet.h"
#include "RoomPicture.h"

#include <QByteArray>
#include <QtGlobal>

// Data access to the rooms' pictures, one per room. Every operation throws
// DataLayerException when the database fails.
class RoomPictureDao
{
public:
    virtual ~RoomPictureDao() = default;

    virtual void insertOrReplaceRoomPicture(const RoomPicture &roomPicture) = 0;
    virtual void deleteRoomPictureByRoomId(qint64 roomId) = 0;
    // The null picture when the room has none.
    virtual RoomPicture selectRoomPictureByRoomId(qint64 roomId) = 0;
    // SHA-1 over (room id, last modified) of the pictures of the rooms, ascending by room id,
    // each value as 8 little-endian bytes; rooms without a picture add nothing.
    virtual QByteArray selectLastModifiedByRoomIds(const FlatSet<qint64> &roomIds) = 0;
    // -1 when the room has no picture.
    virtual qint64 selectLastModifiedByRoomId(qint64 roomId) = 0;
    virtual qint64 selectRoomPictureCount() = 0;
};
