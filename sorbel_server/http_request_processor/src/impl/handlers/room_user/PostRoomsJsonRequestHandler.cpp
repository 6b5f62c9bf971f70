/*
 * Translates a JSON body into a protocol request for a private room and the protocol's answer back
 * into JSON. createRequest either returns a new request or returns null with the refusal in reply;
 * handleResponse later sends the id of the room.
 */
#include "impl/handlers/room_user/PostRoomsJsonRequestHandler.h"

#include "HttpRequest.h"
#include "RoomType.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "room/CreatePrivateRoomRequest.h"
#include "room/CreatePrivateRoomResponse.h"

namespace http_request_processor_impl {

const HttpRoute &PostRoomsJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Post, QStringLiteral("^/api/v1/rooms$"));
    return route;
}

client_server_protocol::Request *PostRoomsJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &reply)
{
    const QJsonObject body = readJsonObject(context->request(), reply);
    if (!reply.isOk())
        return nullptr;
    // The default of -1 stands for a missing or unusable value and matches neither room type. For
    // example, {"roomType": "0"} holds a string, so it gives -1 and ends in the second refusal,
    // while the number 0 passes.
    const int roomType = body.value(QStringLiteral("roomType")).toInt(-1);
    // Public is tested before the general check so that a known but unsupported type gets its own
    // message.
    if (roomType == RoomType::Public) {
        reply = JsonResponse::badRequest(QStringLiteral("Creation of Public Rooms are not yet supported"));
        return nullptr;
    }
    if (roomType != RoomType::Private) {
        reply = JsonResponse::badRequest(QStringLiteral("Invalid or missing 'roomType' parameter"));
        return nullptr;
    }
    // The other member; the permission check refuses a room with oneself.
    const qint64 userId = body.value(QStringLiteral("userId")).toInteger(-1);
    return new client_server_protocol::CreatePrivateRoomRequest(
        client_server_protocol::Request::nextRequestId(), userId);
}

void PostRoomsJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    // The cast is not checked at run time, so only the response to the request made above may be
    // passed in.
    const auto &created = static_cast<const client_server_protocol::CreatePrivateRoomResponse &>(response);
    JsonResponse(QJsonObject {{QStringLiteral("roomId"), created.createdRoomId()}}).send(context->response());
}

} // namespace http_request_processor_impl
