#pragma once

#include "FlatSet.h"
#include "RoomPicture.h"
#include "RoomPictureProperties.h"

#include <QByteArray>
#include <QObject>
#include <QtGlobal>

// The rooms' pictures.
// Reached through Engine; only the engine creates the implementation.
class RoomPictureEngine : public QObject
{
public:
    explicit RoomPictureEngine(QObject *parent)
        : QObject(parent)
    { }

    virtual void createOrUpdateRoomPicture(const RoomPicture &roomPicture) = 0;
    virtual void createOrUpdateRoomPicture(
        qint64 roomId, const QByteArray &imageData, const RoomPictureProperties &properties)
        = 0;
    virtual void deleteRoomPictureByRoomId(qint64 roomId) = 0;
    virtual RoomPicture roomPictureByRoomId(qint64 roomId) = 0;
    // SHA-1 over (room id, last modified) of the pictures of the rooms that have one.
    virtual QByteArray roomPictureLastModifiedByRoomIds(const FlatSet<qint64> &roomIds) = 0;
    virtual qint64 roomPictureLastModifiedByRoomId(qint64 roomId) = 0;
    virtual qint64 roomPictureCount() = 0;
};
