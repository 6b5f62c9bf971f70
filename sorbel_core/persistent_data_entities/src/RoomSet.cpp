/*
 * Keeps rooms in one list ordered by id and leaves sorting, replacing and searching to the
 * sorted_entity_list helpers, all given the same key function.
 */
#include "RoomSet.h"

#include "SortedEntityList.h"

#include <QStringList>

namespace {

qint64 roomKeyOf(const Room &room)
{
    return room.roomId();
}

} // namespace

RoomSet::RoomSet(const QList<Room> &rooms)
    : m_rooms(rooms)
{
    // Sorts the set's own copy; the caller's list keeps its order.
    sorted_entity_list::sortAndKeepOnePerKey(&m_rooms, roomKeyOf);
}

void RoomSet::insert(const Room &room)
{
    sorted_entity_list::insertOrReplace(&m_rooms, room, roomKeyOf);
}

void RoomSet::removeByRoomId(qint64 roomId)
{
    sorted_entity_list::removeByKey(&m_rooms, roomId, roomKeyOf);
}

Room RoomSet::roomByRoomId(qint64 roomId) const
{
    const qsizetype index = sorted_entity_list::indexOf(m_rooms, roomId, roomKeyOf);
    // Returns a copy, so changes to it reach the set only through insert.
    return index < 0 ? Room() : m_rooms.at(index);
}

bool RoomSet::containsRoomId(qint64 roomId) const
{
    return sorted_entity_list::indexOf(m_rooms, roomId, roomKeyOf) >= 0;
}

FlatSet<qint64> RoomSet::roomIds() const
{
    QList<qint64> ids;
    ids.reserve(m_rooms.size());
    for (const Room &room : m_rooms)
        ids.append(room.roomId());
    return FlatSet<qint64>(ids);
}

RoomSet RoomSet::roomsByRoomIds(const FlatSet<qint64> &roomIds) const
{
    QList<Room> rooms;
    // With rooms 2 and 9 in the set, asking for 2, 5 and 9 gives 2 and 9.
    for (qint64 roomId : roomIds) {
        const qsizetype index = sorted_entity_list::indexOf(m_rooms, roomId, roomKeyOf);
        if (index >= 0)
            rooms.append(m_rooms.at(index));
    }
    // The constructor establishes the order and uniqueness again for the new set.
    return RoomSet(rooms);
}

QString RoomSet::toString() const
{
    QStringList texts;
    texts.reserve(m_rooms.size());
    for (const Room &room : m_rooms)
        texts.append(room.toString());
    return QStringLiteral("RoomSet[") + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}
