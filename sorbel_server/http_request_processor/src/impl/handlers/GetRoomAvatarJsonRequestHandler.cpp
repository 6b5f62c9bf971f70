/*
 * Finds a picture for a private room by going through its members. The rooms response brings the
 * room and its user relations together; the thumbnails are then read from the picture engine
 * directly, without a second protocol request.
 */
#include "impl/handlers/GetRoomAvatarJsonRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "UserPictureEngine.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "impl/handlers/AvatarReply.h"
#include "room/RoomsByRoomIdsRequest.h"
#include "room/RoomsByRoomIdsResponse.h"

namespace http_request_processor_impl {

const HttpRoute &GetRoomAvatarJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/rooms/\\d+/avatar.jpg$"));
    return route;
}

client_server_protocol::Request *GetRoomAvatarJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &)
{
    qint64 roomId = 0;
    if (!Utils::pathId(context->request(), &roomId))
        return nullptr;
    return new client_server_protocol::RoomsByRoomIdsRequest(
        client_server_protocol::Request::nextRequestId(), FlatSet<qint64>({roomId}));
}

void GetRoomAvatarJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    const auto &roomsResponse = static_cast<const client_server_protocol::RoomsByRoomIdsResponse &>(response);
    // at(0) needs an element, so the empty test comes first; both cases give the same bare 404.
    if (roomsResponse.rooms().isEmpty() || roomsResponse.rooms().at(0).roomType() != RoomType::Private) {
        JsonResponse::notFound(QString()).send(context->response());
        return;
    }
    UserPictureEngine *pictureEngine = context->server()->engine()->userPictureEngine();
    for (const qint64 userId : roomsResponse.userToRoomRelations().userIds()) {
        // With caller 5 and members 5 and 9, 5 is passed over and the thumbnail of 9 is sent.
        if (userId == context->userId())
            continue;
        const QByteArray thumbnail = pictureEngine->userThumbnailByUserId(userId);
        // A member without a picture does not end the search: the next one is tried, and 404
        // follows once none is left.
        if (!thumbnail.isEmpty()) {
            AvatarReply::send(context->response(), thumbnail);
            return;
        }
    }
    JsonResponse::notFound(QString()).send(context->response());
}

} // namespace http_request_processor_impl
