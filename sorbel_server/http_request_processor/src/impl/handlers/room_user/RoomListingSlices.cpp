#include "impl/handlers/room_user/RoomListingSlices.h"

#include "Engine.h"
#include "FlatSet.h"
#include "HttpResponse.h"
#include "RoomEngine.h"
#include "RoomSet.h"
#include "RoomsDisplayNamesWatcher.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationEngine.h"
#include "exceptions/DataLayerException.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"
#include "impl/PooledJsonAnswer.h"

#include <QDebug>
#include <QJsonArray>

#include <utility>

namespace http_request_processor_impl {

void RoomListingSlices::start(
    HttpResponse *response, Engine *engine, qint64 userId, const UsersToRoomsChart &chart)
{
    if (response == nullptr)
        return;
    // The first slice is taken in a turn of its own: the chart's turn has done its share.
    auto *slices = new RoomListingSlices(response, engine, userId, chart);
    QMetaObject::invokeMethod(slices, &RoomListingSlices::takeSlice, Qt::QueuedConnection);
}

RoomListingSlices::RoomListingSlices(
    HttpResponse *response, Engine *engine, qint64 userId, const UsersToRoomsChart &chart)
    : QObject(response)
    , m_response(response)
    , m_engine(engine)
    , m_userId(userId)
    , m_chart(chart)
    , m_roomIds(chart.roomIdToLastModifiedPairs())
    , m_next(m_roomIds.cbegin())
    // Generous room for the document's own keys.
    , m_worstCaseBytes(256)
{ }

void RoomListingSlices::takeSlice()
{
    bool isDone = false;
    try {
        isDone = makeEntries();
    } catch (const DataLayerException &exception) {
        qCritical() << "Can't read the rooms:" << exception.toString();
        deleteLater();
        JsonResponse::internalServerError(QStringLiteral("Can't read the rooms")).send(m_response);
        return;
    }
    if (isDone) {
        send();
        return;
    }
    m_response->setBodyReservation(m_worstCaseBytes);
    QMetaObject::invokeMethod(this, &RoomListingSlices::takeSlice, Qt::QueuedConnection);
}

bool RoomListingSlices::makeEntries()
{
    if (!m_hasUnread) {
        // The caller's unread messages, read once for the whole listing.
        m_unread = m_engine->textMessageEngine()->textMessagePropertiesInRoomsOfUserId(m_userId);
        m_hasUnread = true;
    }
    RoomsDisplayNamesWatcher *displayNames = RoomsDisplayNamesWatcher::instance(m_engine);
    int userBudget = RoomsDisplayNamesWatcher::SliceUsers;
    bool hasReadRooms = false;
    for (int entriesLeft = SliceRooms; entriesLeft > 0; --entriesLeft) {
        if (m_rooms.isEmpty()) {
            if (m_next == m_roomIds.cend())
                return true;
            if (hasReadRooms)
                return false; // the next rooms are read in a turn of their own
            QList<qint64> sliceIds;
            sliceIds.reserve(qMin<qsizetype>(SliceRooms, m_roomIds.size()));
            for (; m_next != m_roomIds.cend() && sliceIds.size() < SliceRooms; ++m_next)
                sliceIds.append(m_next.key());
            m_rooms = m_engine->roomEngine()->roomsByRoomIds(FlatSet<qint64>(sliceIds)).rooms();
            m_nextRoom = 0;
            hasReadRooms = true;
            if (m_rooms.isEmpty())
                continue;
        }
        const Room &room = m_rooms.at(m_nextRoom);
        const qint64 roomId = room.roomId();
        // A room whose name needs more members than the turn has left goes on in the next turn.
        if (!displayNames->prepareRoomDisplayName(roomId, userBudget))
            return false;
        Entry entry {room,
            m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(m_userId, roomId),
            displayNames->roomDisplayName(roomId, m_userId), m_unread.unreadTextMessageCount(roomId),
            m_engine->textMessageEngine()->lastTopLevelTextMessageByRoomId(roomId)};
        // The most a form can take: each UTF-16 unit of the display name as a six-byte escape,
        // and generous room for the fixed keys and the last message's id and time.
        m_worstCaseBytes += 768 + 6 * qint64(entry.displayName.size());
        m_entries.append(std::move(entry));
        if (++m_nextRoom == m_rooms.size()) {
            m_rooms.clear();
            m_nextRoom = 0;
        }
    }
    return m_rooms.isEmpty() && m_next == m_roomIds.cend();
}

void RoomListingSlices::send()
{
    deleteLater();
    // The entries and the chart go with the builder: the last holder of the names and of the
    // chart lets them go where the document is built, not on the main thread.
    PooledJsonAnswer::send(m_response, m_worstCaseBytes,
        [entries = std::exchange(m_entries, {}), chart = std::exchange(m_chart, {}),
            roomIds = std::exchange(m_roomIds, {})]() mutable {
            QJsonArray forms;
            for (const Entry &entry : std::as_const(entries)) {
                forms.append(roomToJsonObject(entry.room, entry.relation, entry.displayName,
                    entry.unreadMessageCount, entry.lastMessage));
            }
            entries = QList<Entry>();
            chart = UsersToRoomsChart();
            roomIds = QMap<qint64, qint64>();
            return JsonResponse(QJsonObject {{QStringLiteral("rooms"), forms}}).toByteArray();
        });
}

} // namespace http_request_processor_impl
