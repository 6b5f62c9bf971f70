/*
 * Turns the message id in the path into a protocol delete request, and the protocol's response
 * into a reply that carries nothing from it. Whether the caller may delete the message is not
 * decided here.
 */
#include "impl/handlers/text_message/DeleteTextMessageJsonRequestHandler.h"

#include "HttpRequest.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "text_message/delete/DeleteTextMessageRequest.h"

namespace http_request_processor_impl {

const HttpRoute &DeleteTextMessageJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Delete, QStringLiteral("^/api/v1/messages/\\d+$"));
    return route;
}

client_server_protocol::Request *DeleteTextMessageJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &)
{
    qint64 textMessageId = 0;
    // Without a usable id no request is built and no request id is taken; the reply stays as it
    // came.
    if (!Utils::pathId(context->request(), &textMessageId))
        return nullptr;
    return new client_server_protocol::DeleteTextMessageRequest(
        client_server_protocol::Request::nextRequestId(), textMessageId);
}

void DeleteTextMessageJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &)
{
    JsonResponse().send(context->response());
}

} // namespace http_request_processor_impl
