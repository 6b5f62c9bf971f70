#pragma once

#include "FlatSet.h"
#include "Room.h"

#include <QList>
#include <QString>

// Rooms sorted ascending by id, at most one per id. Copies share the list until one changes.
class RoomSet
{
public:
    using const_iterator = QList<Room>::const_iterator;

    RoomSet() = default;
    // The list's rooms sorted by id, one per id.
    explicit RoomSet(const QList<Room> &rooms);

    // Inserts the room, replacing the room with the same id.
    void insert(const Room &room);
    // Removes the room with the id when present.
    void removeByRoomId(qint64 roomId);
    // The room with the id, or the null room.
    Room roomByRoomId(qint64 roomId) const;
    bool containsRoomId(qint64 roomId) const;

    FlatSet<qint64> roomIds() const;
    // The rooms whose id is one of roomIds; ids without a room are ignored.
    RoomSet roomsByRoomIds(const FlatSet<qint64> &roomIds) const;

    qsizetype size() const { return m_rooms.size(); }
    bool isEmpty() const { return m_rooms.isEmpty(); }
    const Room &at(qsizetype index) const { return m_rooms.at(index); }
    const_iterator begin() const { return m_rooms.cbegin(); }
    const_iterator end() const { return m_rooms.cend(); }
    const QList<Room> &rooms() const { return m_rooms; }

    // RoomSet[<room>, <room>] with every room's full print form.
    QString toString() const;

    friend bool operator==(const RoomSet &a, const RoomSet &b) { return a.m_rooms == b.m_rooms; }
    friend bool operator!=(const RoomSet &a, const RoomSet &b) { return !(a == b); }

private:
    QList<Room> m_rooms;
};
