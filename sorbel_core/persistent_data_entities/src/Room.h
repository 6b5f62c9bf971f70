/*
 * Holds one room as a plain value that is filled by the constructor and then changed through
 * setters. The id and the creation time have no setter, so they change only when a whole room is
 * assigned. Setters touch just their own field.
 */
#pragma once

#include "RoomProperties.h"
#include "RoomType.h"

#include <QString>
#include <QtGlobal>

// A room: id, type, name, settings and the two entity times. The default constructor gives
// the null room.
class Room
{
public:
    Room() = default;
    Room(qint64 roomId, const RoomType &roomType, const QString &roomName, const RoomProperties &properties,
        qint64 createdUtcMillis, qint64 lastModifiedUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 roomId() const { return m_roomId; }
    const RoomType &roomType() const { return m_roomType; }
    const QString &roomName() const { return m_roomName; }
    const RoomProperties &properties() const { return m_properties; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }
    qint64 lastModifiedUtcMillis() const { return m_lastModifiedUtcMillis; }

    // None of the setters clears m_isNull: a default room stays null even after it gets a type and
    // a name.
    void setRoomType(const RoomType &roomType) { m_roomType = roomType; }
    void setRoomName(const QString &roomName) { m_roomName = roomName; }
    void setProperties(const RoomProperties &properties) { m_properties = properties; }
    // The other setters do not update this time, so a caller that changes the room must set it as
    // well.
    void setLastModifiedUtcMillis(qint64 lastModifiedUtcMillis)
    {
        m_lastModifiedUtcMillis = lastModifiedUtcMillis;
    }

    QString toString() const;

    friend bool operator==(const Room &a, const Room &b);
    friend bool operator!=(const Room &a, const Room &b) { return !(a == b); }

private:
    bool m_isNull = true;
    qint64 m_roomId = 0;
    RoomType m_roomType = RoomType::Private;
    QString m_roomName;
    RoomProperties m_properties;
    qint64 m_createdUtcMillis = 0;
    qint64 m_lastModifiedUtcMillis = 0;
};
