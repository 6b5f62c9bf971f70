#pragma once

#include "Room.h"
#include "TextMessage.h"
#include "UnreadTextMessagesSummary.h"
#include "UserToRoomRelation.h"
#include "UsersToRoomsChart.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QtGlobal>

class Engine;
class HttpResponse;

namespace http_request_processor_impl {

// Answers the rooms listing from the ids of the caller's chart over as many event-loop turns
// as it takes: a turn makes the entries of at most a slice of rooms and reads at most a slice
// of member names toward their display names (a room of many members unnamed takes turns of
// its own), so that neither the caller's rooms nor a room's members make a turn longer. While
// they are gathered the response reserves the most their forms may take; the document is then
// built from all of them as one (PooledJsonAnswer), the same bytes as when taken at once. A
// child of the response: nothing more is done once the response is gone.
class RoomListingSlices : public QObject
{
    Q_OBJECT

public:
    static constexpr int SliceRooms = 100;

    // Lists the rooms of the chart (its room ids), which it keeps until the document is built:
    // the last holder of a whole organisation's chart lets it go there, not on the main thread.
    static void start(HttpResponse *response, Engine *engine, qint64 userId, const UsersToRoomsChart &chart);

private:
    // What one room's form is written from.
    struct Entry
    {
        Room room;
        UserToRoomRelation relation;
        QString displayName;
        int unreadMessageCount = 0;
        TextMessage lastMessage;
    };

    RoomListingSlices(HttpResponse *response, Engine *engine, qint64 userId, const UsersToRoomsChart &chart);

    void takeSlice();
    // Makes entries until the turn's share is used up; true when every room has its entry.
    bool makeEntries();
    void send();

    HttpResponse *m_response;
    Engine *m_engine;
    qint64 m_userId;
    UsersToRoomsChart m_chart;
    // Not changed while walked: the iterator stays on the chart's own copy.
    QMap<qint64, qint64> m_roomIds;
    QMap<qint64, qint64>::const_iterator m_next;
    // The rooms read and not listed yet, from m_nextRoom on.
    QList<Room> m_rooms;
    qsizetype m_nextRoom = 0;
    UnreadTextMessagesSummary m_unread;
    bool m_hasUnread = false;
    QList<Entry> m_entries;
    qint64 m_worstCaseBytes;
};

} // namespace http_request_processor_impl
