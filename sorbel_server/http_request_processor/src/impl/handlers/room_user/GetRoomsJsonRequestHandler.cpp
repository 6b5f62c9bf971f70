#include "impl/handlers/room_user/GetRoomsJsonRequestHandler.h"

#include "Engine.h"
#include "FlatSet.h"
#include "HttpRequest.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomSet.h"
#include "RoomsDisplayNamesWatcher.h"
#include "SorbelServer.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "UnreadTextMessagesSummary.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"
#include "impl/PooledJsonAnswer.h"
#include "impl/SorbelHttpRequestContext.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QJsonArray>
#include <QList>

#include <utility>

namespace http_request_processor_impl {

namespace {

// What one room's form is written from, taken from the engine on the main thread.
struct RoomListingEntry
{
    Room room;
    UserToRoomRelation relation;
    QString displayName;
    int unreadMessageCount = 0;
    TextMessage lastMessage;
};

} // namespace

const HttpRoute &GetRoomsJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/rooms$"));
    return route;
}

void GetRoomsJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    const auto &chartResponse
        = static_cast<const client_server_protocol::UsersToRoomsChartResponse &>(response);
    const qint64 userId = context->userId();
    Engine *engine = context->server()->engine();

    const RoomSet rooms = engine->roomEngine()->roomsByRoomIds(
        FlatSet<qint64>(chartResponse.chart().roomIdToLastModifiedPairs().keys()));
    const UnreadTextMessagesSummary unread
        = engine->textMessageEngine()->textMessagePropertiesInRoomsOfUserId(userId);
    RoomsDisplayNamesWatcher *displayNames = RoomsDisplayNamesWatcher::instance(engine);

    // Shared copies, whose forms are written where the document is built. The most a form
    // can take: each UTF-16 unit of the display name as a six-byte escape, and generous room
    // for the fixed keys and the last message's id and time.
    QList<RoomListingEntry> snapshot;
    snapshot.reserve(rooms.size());
    qint64 worstCaseBytes = 256;
    for (const Room &room : rooms) {
        RoomListingEntry entry {room,
            engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(userId, room.roomId()),
            displayNames->roomDisplayName(room.roomId(), userId),
            unread.unreadTextMessageCount(room.roomId()),
            engine->textMessageEngine()->lastTopLevelTextMessageByRoomId(room.roomId())};
        worstCaseBytes += 768 + 6 * qint64(entry.displayName.size());
        snapshot.append(std::move(entry));
    }
    PooledJsonAnswer::send(context->response(), worstCaseBytes, [snapshot = std::move(snapshot)] {
        QJsonArray forms;
        for (const RoomListingEntry &entry : snapshot) {
            forms.append(roomToJsonObject(
                entry.room, entry.relation, entry.displayName, entry.unreadMessageCount, entry.lastMessage));
        }
        return JsonResponse(QJsonObject {{QStringLiteral("rooms"), forms}}).toByteArray();
    });
}

} // namespace http_request_processor_impl
