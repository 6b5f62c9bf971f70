/*
 * Posts a message to the room named in the path. checkBeforeBody asks for a refusal before the
 * body is read; createRequest then parses the body and builds the create request. Both pass parent
 * 0, which marks a message at the top level, and must agree on it.
 */
#include "impl/handlers/text_message/PostTextMessageToRoomJsonRequestHandler.h"

#include "HttpRequest.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "impl/handlers/text_message/TextMessageRouteSupport.h"
#include "text_message/create/CreateTextMessageRequest.h"

namespace http_request_processor_impl {

const HttpRoute &PostTextMessageToRoomJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Post, QStringLiteral("^/api/v1/rooms/\\d+/messages$"));
    return route;
}

client_server_protocol::Request *PostTextMessageToRoomJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &reply)
{
    qint64 roomId = 0;
    if (!Utils::pathId(context->request(), &roomId))
        return nullptr;
    const QJsonObject body = readJsonObject(context->request(), reply);
    // The reply already holds the error when the body could not be read, so nullptr is enough.
    if (!reply.isOk())
        return nullptr;
    return TextMessageRouteSupport::newCreateRequest(roomId, 0, body);
}

void PostTextMessageToRoomJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &)
{
    JsonResponse().send(context->response());
}

JsonResponse PostTextMessageToRoomJsonRequestHandler::checkBeforeBody(
    SorbelHttpRequestContext *context, qint64 userId) const
{
    qint64 roomId = 0;
    // The plain reply means no refusal at this stage; createRequest stops on the same id.
    if (!Utils::pathId(context->request(), &roomId))
        return JsonResponse();
    return TextMessageRouteSupport::postRefusal(context, roomId, 0, userId, QStringLiteral("Room not found"));
}

} // namespace http_request_processor_impl
