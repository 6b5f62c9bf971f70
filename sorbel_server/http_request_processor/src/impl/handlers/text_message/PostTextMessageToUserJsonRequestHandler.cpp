/*
 * Posts a message to another user by finding the private room the two share and then going on as
 * for any room, at the top level. The room is looked up twice, in checkBeforeBody and again in
 * createRequest, because neither keeps a result for the other.
 */
#include "impl/handlers/text_message/PostTextMessageToUserJsonRequestHandler.h"

#include "Engine.h"
#include "HttpRequest.h"
#include "Room.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "impl/handlers/text_message/TextMessageRouteSupport.h"
#include "text_message/create/CreateTextMessageRequest.h"

namespace http_request_processor_impl {

const HttpRoute &PostTextMessageToUserJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Post, QStringLiteral("^/api/v1/users/\\d+/messages$"));
    return route;
}

client_server_protocol::Request *PostTextMessageToUserJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &reply)
{
    qint64 userId = 0;
    if (!Utils::pathId(context->request(), &userId))
        return nullptr;
    // No private room is made on the way: the chat must have been opened before.
    const Room room
        = context->server()->engine()->roomEngine()->findPrivateRoomByUserIds(context->userId(), userId);
    // Tested before the body is parsed, so a missing room is answered ahead of a malformed body.
    // The reply is set here because nullptr alone would not say why the request was refused.
    if (room.isNull()) {
        reply = JsonResponse::badRequest(QStringLiteral("Private Room not found"));
        return nullptr;
    }
    const QJsonObject body = readJsonObject(context->request(), reply);
    if (!reply.isOk())
        return nullptr;
    return TextMessageRouteSupport::newCreateRequest(room.roomId(), 0, body);
}

void PostTextMessageToUserJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &)
{
    JsonResponse().send(context->response());
}

JsonResponse PostTextMessageToUserJsonRequestHandler::checkBeforeBody(
    SorbelHttpRequestContext *context, qint64 userId) const
{
    qint64 otherUserId = 0;
    if (!Utils::pathId(context->request(), &otherUserId))
        return JsonResponse();
    // The caller's id is the argument here, while createRequest takes it from the context; in both
    // the caller goes first and the user from the path second.
    const Room room
        = context->server()->engine()->roomEngine()->findPrivateRoomByUserIds(userId, otherUserId);
    if (room.isNull())
        return JsonResponse::badRequest(QStringLiteral("Private Room not found"));
    // A room that exists may still be refused, with the same text as a missing one.
    return TextMessageRouteSupport::postRefusal(
        context, room.roomId(), 0, userId, QStringLiteral("Private Room not found"));
}

} // namespace http_request_processor_impl
