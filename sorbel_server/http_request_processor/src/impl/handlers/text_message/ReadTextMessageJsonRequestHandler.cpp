/*
 * Marks one message as read by sending the protocol's request for many messages with a list of one
 * id. The response is not looked into; the reply carries nothing from it.
 */
#include "impl/handlers/text_message/ReadTextMessageJsonRequestHandler.h"

#include "HttpRequest.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "text_message/read_timestamps/SetTextMessagesReadTimestampsRequest.h"

namespace http_request_processor_impl {

const HttpRoute &ReadTextMessageJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Post, QStringLiteral("^/api/v1/messages/\\d+/read$"));
    return route;
}

client_server_protocol::Request *ReadTextMessageJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &)
{
    qint64 textMessageId = 0;
    // Stops before a request is built, so no read time is set for an id that could not be taken
    // from the path.
    if (!Utils::pathId(context->request(), &textMessageId))
        return nullptr;
    // Without read times the handler takes the current time.
    return new client_server_protocol::SetTextMessagesReadTimestampsRequest(
        client_server_protocol::Request::nextRequestId(), {textMessageId}, {});
}

void ReadTextMessageJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &)
{
    JsonResponse().send(context->response());
}

} // namespace http_request_processor_impl
