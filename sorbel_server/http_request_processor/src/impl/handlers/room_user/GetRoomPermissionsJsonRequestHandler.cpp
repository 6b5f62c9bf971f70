/*
 * Answers a permissions query directly, with no protocol request in between: the room id comes
 * from the path, the resolver works out the rights of the context's user, and the result is sent
 * before handleRequest returns.
 */
#include "impl/handlers/room_user/GetRoomPermissionsJsonRequestHandler.h"

#include "HttpRequest.h"
#include "PermissionsResolver.h"
#include "RoomPermissions.h"
#include "SorbelServer.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"

namespace http_request_processor_impl {

const HttpRoute &GetRoomPermissionsJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/room-permissions/\\d+$"));
    return route;
}

void GetRoomPermissionsJsonRequestHandler::handleRequest(SorbelHttpRequestContext *context)
{
    qint64 roomId = 0;
    // The route accepts digits of any length, so a match does not prove that the number fits a
    // qint64: 99999999999999999999 matches but is above 9223372036854775807. The return keeps a
    // refused request from getting a second reply.
    if (!Utils::pathId(context->request(), &roomId)) {
        JsonResponse::badRequest(QStringLiteral("Cannot parse roomId")).send(context->response());
        return;
    }
    const RoomPermissions permissions = PermissionsResolver::effectiveRoomPermissions(
        context->userId(), roomId, context->server()->engine());
    const QJsonObject roomPermissions {
        {QStringLiteral("roomId"), roomId},
        {QStringLiteral("permissions"), roomPermissionsToJsonObject(permissions)},
    };
    JsonResponse(QJsonObject {{QStringLiteral("roomPermissions"), roomPermissions}})
        .send(context->response());
}

} // namespace http_request_processor_impl
