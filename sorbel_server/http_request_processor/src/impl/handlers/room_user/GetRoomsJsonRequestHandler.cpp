#include "impl/handlers/room_user/GetRoomsJsonRequestHandler.h"

#include "Engine.h"
#include "FlatSet.h"
#include "HttpRequest.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomSet.h"
#include "RoomsDisplayNamesWatcher.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "UnreadTextMessagesSummary.h"
#include "UserToRoomRelationEngine.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QJsonArray>

namespace http_request_processor_impl {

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

    QJsonArray forms;
    for (const Room &room : rooms) {
        forms.append(roomToJsonObject(room,
            engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(userId, room.roomId()),
            displayNames->roomDisplayName(room.roomId(), userId),
            unread.unreadTextMessageCount(room.roomId()),
            engine->textMessageEngine()->lastTopLevelTextMessageByRoomId(room.roomId())));
    }
    JsonResponse(QJsonObject {{QStringLiteral("rooms"), forms}}).send(context->response());
}

} // namespace http_request_processor_impl
