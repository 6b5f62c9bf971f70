/*
 * Posts a comment in two steps that both find the room from the parent message: checkBeforeBody
 * can refuse before the body is read, and createRequest then parses the body and builds the create
 * request. Nothing is kept between the two, so each parses the path and looks up the room itself.
 */
#include "impl/handlers/text_message/PostCommentJsonRequestHandler.h"

#include "HttpRequest.h"
#include "SorbelServer.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "impl/handlers/text_message/TextMessageRouteSupport.h"
#include "text_message/create/CreateTextMessageRequest.h"

namespace http_request_processor_impl {

const HttpRoute &PostCommentJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Post, QStringLiteral("^/api/v1/messages/\\d+/comments$"));
    return route;
}

client_server_protocol::Request *PostCommentJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &reply)
{
    qint64 parentTextMessageId = 0;
    if (!Utils::pathId(context->request(), &parentTextMessageId))
        return nullptr;
    const QJsonObject body = readJsonObject(context->request(), reply);
    // A bad body is reported through the reply, not through the returned object, so this check
    // must come before the body is used.
    if (!reply.isOk())
        return nullptr;
    const qint64 roomId
        = TextMessageRouteSupport::roomIdOfTextMessage(context->server()->engine(), parentTextMessageId);
    return TextMessageRouteSupport::newCreateRequest(roomId, parentTextMessageId, body);
}

void PostCommentJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &)
{
    JsonResponse().send(context->response());
}

JsonResponse PostCommentJsonRequestHandler::checkBeforeBody(
    SorbelHttpRequestContext *context, qint64 userId) const
{
    qint64 parentTextMessageId = 0;
    // An unusable id is not refused here; createRequest meets the same path and gives nullptr for
    // it.
    if (!Utils::pathId(context->request(), &parentTextMessageId))
        return JsonResponse();
    const qint64 roomId
        = TextMessageRouteSupport::roomIdOfTextMessage(context->server()->engine(), parentTextMessageId);
    return TextMessageRouteSupport::postRefusal(
        context, roomId, parentTextMessageId, userId, QStringLiteral("Message not found"));
}

} // namespace http_request_processor_impl
